// Dragging sheets by their handle from one group of the table onto another.
import { useEffect, useRef, useState, type RefObject } from 'react';
import { hasModKey } from '../shortcuts.ts';
import { autoScroller, bodyTextSelection, followPress, swallowNextClick } from './pointer.ts';

/** How far (window coordinates) the pointer must go from the press before a drag starts. */
export const dragStart = 10;

export interface DragState {
  /** The pointer, window coordinates. */
  readonly x: number;
  readonly y: number;
  readonly ids: readonly string[];
  /** The source group's key. */
  readonly from: string;
  /** The target group's key, or none. */
  readonly over: string | null;
}

export type DropHandler = (ids: readonly string[], from: string, to: string) => void;

export interface DragOptions {
  readonly enabled: boolean;
  readonly selected: ReadonlySet<string>;
  readonly onDrop?: DropHandler | undefined;
}

/** A drag handle carries its sheet's id; its row group carries `data-group-key`. */
export const dragHandleSelector = '[data-drag-handle]';
/** A row group that takes drops. */
export const dropGroupSelector = '[data-drop-group]';

/** The group under the point when it lies inside the view, takes drops and isn't the source. */
function targetAt(view: HTMLElement, x: number, y: number, from: string): string | null {
  const group = document.elementFromPoint(x, y)?.closest<HTMLElement>(dropGroupSelector);
  if (!group || !view.contains(group)) return null;
  const key = group.dataset.dropGroup ?? null;
  return key === from ? null : key;
}

/**
 * While enabled: a primary press without Mod, Shift or Control on a drag handle, moved 10 px,
 * drags the selection when the pressed sheet is in it, else that sheet alone. The release on
 * a target calls onDrop; the click that follows is swallowed.
 */
export function useDragToGroup(viewRef: RefObject<HTMLElement | null>, options: DragOptions): DragState | null {
  const [drag, setDrag] = useState<DragState | null>(null);
  const latest = useRef(options);
  useEffect(() => {
    latest.current = options;
  });
  const { enabled } = options;

  useEffect(() => {
    const view = viewRef.current;
    if (!view || !enabled) return;
    let end: (() => void) | null = null;

    const onPointerDown = (event: PointerEvent) => {
      if (event.button !== 0 || hasModKey(event) || event.shiftKey || event.ctrlKey) return;
      const handle = event.target instanceof Element ? event.target.closest<HTMLElement>(dragHandleSelector) : null;
      const group = handle?.closest<HTMLElement>('[data-group-key]');
      const id = handle?.dataset.sheetId;
      const from = group?.dataset.groupKey;
      if (!handle || !id || from === undefined || !view.contains(handle)) return;
      end?.();
      const press = { x: event.clientX, y: event.clientY };
      let pointer = press;
      let state: DragState | null = null;

      const update = () => {
        if (!state) return;
        state = { ...state, x: pointer.x, y: pointer.y, over: targetAt(view, pointer.x, pointer.y, from) };
        setDrag(state);
      };
      const scroller = autoScroller(view, () => pointer.y, update);

      const onMove = (move: PointerEvent) => {
        pointer = { x: move.clientX, y: move.clientY };
        if (!state) {
          if (Math.hypot(pointer.x - press.x, pointer.y - press.y) < dragStart) return;
          const { selected } = latest.current;
          state = { x: pointer.x, y: pointer.y, ids: selected.has(id) ? [...selected] : [id], from, over: null };
          bodyTextSelection(false, 'grabbing');
        }
        update();
        scroller.poke();
      };
      end = followPress(onMove, (released) => {
        scroller.stop();
        end = null;
        if (!state) return;
        const done = state;
        state = null;
        setDrag(null);
        bodyTextSelection(true);
        if (!released) return;
        swallowNextClick();
        if (done.over !== null) latest.current.onDrop?.(done.ids, done.from, done.over);
      });
    };

    view.addEventListener('pointerdown', onPointerDown);
    return () => {
      view.removeEventListener('pointerdown', onPointerDown);
      end?.();
    };
  }, [viewRef, enabled]);

  return drag;
}
