// The sheet page's side panel, open or closed and how wide: one state for every sheet and
// window of the device, kept in local storage and read when a sheet page is made. Its left
// edge resizes it (far enough to the right closes it) and a double click resets it.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { matchesShortcut } from '../shortcuts.ts';

export interface SidePanelState {
  width: number;
  open: boolean;
}

export const sidePanelKey = 'vorlin.sidePanel';

export const sidePanelLimits = Object.freeze({ min: 240, max: 440, default: 300, hide: 180 });

const defaultState: SidePanelState = Object.freeze({ width: sidePanelLimits.default, open: true });

/** Rounded to a whole px and kept within 240..440. */
export function clampPanelWidth(width: number): number {
  return Math.min(sidePanelLimits.max, Math.max(sidePanelLimits.min, Math.round(width)));
}

/** The stored state: the width clamped (missing or 0 gives 300), open unless stored false; unreadable gives {300, true}. */
export function readSidePanel(): SidePanelState {
  let stored: unknown;
  try {
    stored = JSON.parse(localStorage.getItem(sidePanelKey) ?? 'null');
  } catch {
    return defaultState;
  }
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return defaultState;
  const { width, open } = stored as { width?: unknown; open?: unknown };
  let readWidth: number = sidePanelLimits.default;
  if (width !== undefined && width !== 0) {
    if (typeof width !== 'number' || !Number.isFinite(width)) return defaultState;
    readWidth = clampPanelWidth(width);
  }
  if (open !== undefined && typeof open !== 'boolean') return defaultState;
  return { width: readWidth, open: open ?? true };
}

export function storeSidePanel(state: SidePanelState): void {
  try {
    localStorage.setItem(sidePanelKey, JSON.stringify({ width: state.width, open: state.open }));
  } catch {
    // The state holds for this page.
  }
}

/** The width a drag's computed width shows: 240 below the hide width, else clamped. */
export function shownDragWidth(computed: number): number {
  return computed < sidePanelLimits.hide ? sidePanelLimits.min : clampPanelWidth(computed);
}

/** What a drag stores on release: closed at the old width below the hide width, else open at the clamped width. */
export function releasedState(startWidth: number, computed: number): SidePanelState {
  return computed < sidePanelLimits.hide
    ? { width: startWidth, open: false }
    : { width: clampPanelWidth(computed), open: true };
}

/** The handlers of the panel's resize edge. */
export interface SidePanelEdge {
  onPointerDown(event: ReactPointerEvent<HTMLElement>): void;
  onPointerMove(event: ReactPointerEvent<HTMLElement>): void;
  onPointerUp(event: ReactPointerEvent<HTMLElement>): void;
  onLostPointerCapture(event: ReactPointerEvent<HTMLElement>): void;
  onDoubleClick(): void;
}

export interface SidePanel {
  open: boolean;
  width: number;
  toggle(): void;
  edge: SidePanelEdge;
}

interface Drag {
  pointerId: number;
  startX: number;
  startWidth: number;
  computed: number;
  cursor: string;
  userSelect: string;
}

/** The page's kept state: what was last stored, and what shows. */
interface Kept {
  readonly stored: { current: SidePanelState };
  readonly show: (state: SidePanelState) => void;
}

function commit(kept: Kept, next: SidePanelState): void {
  kept.stored.current = next;
  storeSidePanel(next);
  kept.show(next);
}

const flip = (state: SidePanelState): SidePanelState => ({ ...state, open: !state.open });

/** One per sheet page: the stored state read once, the toggle (and the details shortcut), the edge. */
export function useSidePanel(): SidePanel {
  const [state, setState] = useState<SidePanelState>(readSidePanel);
  const drag = useRef<Drag | null>(null);
  const stored = useRef(state);
  const kept: Kept = { stored, show: setState };
  const toggle = (): void => commit(kept, flip(stored.current));

  useEffect(() => {
    const onKey = (event: KeyboardEvent): void => {
      if (!matchesShortcut(event, 'details')) return;
      event.preventDefault();
      commit({ stored, show: setState }, flip(stored.current));
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const finish = (): void => {
    const current = drag.current;
    if (!current) return;
    drag.current = null;
    document.body.style.cursor = current.cursor;
    document.body.style.userSelect = current.userSelect;
    commit(kept, releasedState(current.startWidth, current.computed));
  };

  const edge: SidePanelEdge = {
    onPointerDown(event) {
      if (event.button !== 0) return;
      event.preventDefault();
      event.currentTarget.setPointerCapture(event.pointerId);
      const width = stored.current.width;
      drag.current = {
        pointerId: event.pointerId,
        startX: event.clientX,
        startWidth: width,
        computed: width,
        cursor: document.body.style.cursor,
        userSelect: document.body.style.userSelect,
      };
      document.body.style.cursor = 'col-resize';
      document.body.style.userSelect = 'none';
    },
    onPointerMove(event) {
      const current = drag.current;
      if (!current || current.pointerId !== event.pointerId) return;
      current.computed = current.startWidth - (event.clientX - current.startX);
      setState({ ...stored.current, width: shownDragWidth(current.computed) });
    },
    onPointerUp: finish,
    onLostPointerCapture: finish,
    onDoubleClick() {
      commit(kept, { width: sidePanelLimits.default, open: true });
    },
  };

  return { open: state.open, width: state.width, toggle, edge };
}
