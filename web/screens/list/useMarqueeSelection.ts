// The selection rectangle drawn by a press and a move over the empty and the sheet-filled
// parts of a list view: the rows or cards it overlaps join the selection while it runs.
import { useEffect, useRef, useState, type RefObject } from 'react';
import { hasModKey, isMac } from '../shortcuts.ts';
import { autoScroller, bodyTextSelection, followPress, swallowNextClick } from './pointer.ts';

/** How far the pointer must go (in content coordinates) before the rectangle runs. */
export const marqueeStart = 4;

/** In content coordinates of the scrolling view. */
export interface MarqueeBoxRect {
  readonly left: number;
  readonly top: number;
  readonly width: number;
  readonly height: number;
}

/** Each row or card the box can take carries `data-marquee-item` and its sheet's `data-sheet-id`. */
export const sheetItemSelector = '[data-marquee-item]';
/** A press inside one of these (checkboxes, group headers, drag handles) starts no marquee. */
export const noMarqueeSelector = '[data-no-marquee]';

interface Point {
  x: number;
  y: number;
}

/** The pointer in the view's content coordinates. */
export function contentPoint(view: HTMLElement, clientX: number, clientY: number): Point {
  const origin = view.getBoundingClientRect();
  return { x: clientX - origin.left + view.scrollLeft, y: clientY - origin.top + view.scrollTop };
}

export function boxBetween(a: Point, b: Point): MarqueeBoxRect {
  return { left: Math.min(a.x, b.x), top: Math.min(a.y, b.y), width: Math.abs(a.x - b.x), height: Math.abs(a.y - b.y) };
}

/** Strict: rectangles that only touch do not overlap. */
export function overlaps(box: MarqueeBoxRect, item: MarqueeBoxRect): boolean {
  return (
    box.left < item.left + item.width &&
    item.left < box.left + box.width &&
    box.top < item.top + item.height &&
    item.top < box.top + box.height
  );
}

/** The ids of the items whose rectangles overlap the box. */
function idsInBox(view: HTMLElement, box: MarqueeBoxRect): Set<string> {
  const hits = new Set<string>();
  const origin = view.getBoundingClientRect();
  for (const item of view.querySelectorAll<HTMLElement>(sheetItemSelector)) {
    const id = item.dataset.sheetId;
    if (!id) continue;
    const r = item.getBoundingClientRect();
    const rect = {
      left: r.left - origin.left + view.scrollLeft,
      top: r.top - origin.top + view.scrollTop,
      width: r.width,
      height: r.height,
    };
    if (overlaps(box, rect)) hits.add(id);
  }
  return hits;
}

function sameSet(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  return a.size === b.size && [...a].every((id) => b.has(id));
}

/**
 * Binds the marquee to the scrolling view. A primary press (not a Control-press on a Mac, not
 * on a no-marquee element) starts a candidate; at 4 px it runs: the selection is the base
 * (the selection at the press when Mod was held, else empty) plus what the box overlaps, the
 * view scrolls in its edge bands, and the release's click is swallowed.
 */
export function useMarqueeSelection(
  viewRef: RefObject<HTMLElement | null>,
  selected: ReadonlySet<string>,
  setSelected: (ids: Set<string>) => void,
): MarqueeBoxRect | null {
  const [box, setBox] = useState<MarqueeBoxRect | null>(null);
  // The handlers live as long as the view; they read the latest selection and setter here.
  const latest = useRef({ selected, setSelected });
  useEffect(() => {
    latest.current = { selected, setSelected };
  });

  useEffect(() => {
    const view = viewRef.current;
    if (!view) return;
    let end: (() => void) | null = null;

    const onPointerDown = (event: PointerEvent) => {
      if (event.button !== 0 || (isMac && event.ctrlKey)) return;
      if (event.target instanceof Element && event.target.closest(noMarqueeSelector)) return;
      // A press on the view's own scroll bar scrolls it.
      if (event.target === view && event.clientX >= view.getBoundingClientRect().left + view.clientWidth) return;
      end?.();
      const start = contentPoint(view, event.clientX, event.clientY);
      const base: ReadonlySet<string> = hasModKey(event) ? new Set(latest.current.selected) : new Set();
      let client = { x: event.clientX, y: event.clientY };
      let running = false;
      let shown: ReadonlySet<string> = latest.current.selected;

      const update = () => {
        const current = boxBetween(start, contentPoint(view, client.x, client.y));
        setBox(current);
        const next = new Set([...base, ...idsInBox(view, current)]);
        if (!sameSet(next, shown)) {
          shown = next;
          latest.current.setSelected(next);
        }
      };
      const scroller = autoScroller(view, () => client.y, update);

      const onMove = (move: PointerEvent) => {
        client = { x: move.clientX, y: move.clientY };
        if (!running) {
          const at = contentPoint(view, client.x, client.y);
          if (Math.hypot(at.x - start.x, at.y - start.y) < marqueeStart) return;
          running = true;
          bodyTextSelection(false);
        }
        update();
        scroller.poke();
      };
      end = followPress(onMove, (released) => {
        scroller.stop();
        end = null;
        if (!running) return;
        if (released) swallowNextClick();
        setBox(null);
        bodyTextSelection(true);
      });
    };

    view.addEventListener('pointerdown', onPointerDown);
    return () => {
      view.removeEventListener('pointerdown', onPointerDown);
      end?.();
    };
  }, [viewRef]);

  return box;
}
