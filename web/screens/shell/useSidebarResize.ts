// The sidebar's width and the handlers of its resize edge. A drag draws the sidebar at the
// width it reaches and stores it only when it ends; a drag that wants less than the hiding
// width closes the sidebar instead, keeping the width it had. The drawn width never leaves
// the main card less than its room, whatever is stored.
import { useRef, useState, type MouseEvent, type PointerEvent } from 'react';
import {
  clampSidebarWidth,
  readSidebarWidth,
  setSidebarOpen,
  sidebarMaxWidth,
  sidebarWidthLimits,
  storeSidebarWidth,
  useInnerWidth,
} from './sidebarState.ts';

interface Drag {
  /** The pointer's x and the drawn width when it went down. */
  readonly x: number;
  readonly width: number;
  /** The width drawn now, and the width the pointer asks for (unclamped). */
  readonly now: number;
  readonly wanted: number;
  readonly moved: boolean;
}

export interface SidebarResize {
  /** The width to draw the sidebar at, in px. */
  width: number;
  /** While the edge is pressed. */
  dragging: boolean;
  edge: {
    onPointerDown(event: PointerEvent<HTMLElement>): void;
    onPointerMove(event: PointerEvent<HTMLElement>): void;
    onPointerUp(event: PointerEvent<HTMLElement>): void;
    onLostPointerCapture(event: PointerEvent<HTMLElement>): void;
    onDoubleClick(event: MouseEvent<HTMLElement>): void;
  };
}

function holdBody(cursor: string, userSelect: string): void {
  document.body.style.cursor = cursor;
  document.body.style.userSelect = userSelect;
}

export function useSidebarResize(): SidebarResize {
  const [stored, setStored] = useState(readSidebarWidth);
  const innerWidth = useInnerWidth();
  // The drag itself lives in a ref, so a pointer-up always sees the last move; the state
  // only draws the width it reached.
  const drag = useRef<Drag | null>(null);
  const [dragWidth, setDragWidth] = useState<number | null>(null);
  const max = sidebarMaxWidth(innerWidth);
  const drawn = Math.min(stored, max);

  const store = (width: number) => {
    storeSidebarWidth(width);
    setStored(width);
  };

  const end = () => {
    const ended = drag.current;
    if (!ended) return;
    drag.current = null;
    setDragWidth(null);
    holdBody('', '');
    if (ended.wanted < sidebarWidthLimits.hide) setSidebarOpen(false);
    // A press that never moved leaves the stored width alone (it may be wider than drawn).
    else if (ended.moved) store(ended.now);
  };

  return {
    width: dragWidth ?? drawn,
    dragging: dragWidth !== null,
    edge: {
      onPointerDown(event) {
        if (event.button !== 0) return;
        event.preventDefault();
        event.currentTarget.setPointerCapture(event.pointerId);
        drag.current = { x: event.clientX, width: drawn, now: drawn, wanted: drawn, moved: false };
        setDragWidth(drawn);
        holdBody('col-resize', 'none');
      },
      onPointerMove(event) {
        const from = drag.current;
        if (!from) return;
        const wanted = from.width + (event.clientX - from.x);
        const now = Math.min(max, clampSidebarWidth(wanted));
        drag.current = { ...from, wanted, now, moved: true };
        setDragWidth(now);
      },
      onPointerUp: end,
      onLostPointerCapture: end,
      onDoubleClick() {
        store(sidebarWidthLimits.default);
      },
    },
  };
}
