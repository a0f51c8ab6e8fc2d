// What the marquee and the drag between groups share: the scrolling of their view while the
// pointer rests near its top or bottom edge, the swallowed click that ends either, and the
// page's text selection switched off while one runs.

/** The band at the view's top and bottom edge in which a running gesture scrolls it. */
export const autoScrollEdge = 32;
/** How far the view scrolls per display frame. */
export const autoScrollStep = 12;

/** −12 above or in the top band, +12 in or below the bottom band, else 0. */
export function autoScrollDelta(pointerY: number, view: Pick<DOMRect, 'top' | 'bottom'>): number {
  if (pointerY < view.top + autoScrollEdge) return -autoScrollStep;
  if (pointerY > view.bottom - autoScrollEdge) return autoScrollStep;
  return 0;
}

/**
 * Scrolls the view once per frame while the pointer is in one of its bands, calling `step`
 * after each scroll; stops by itself once the pointer leaves the bands, and `poke` (on the
 * next move) starts it again.
 */
export function autoScroller(view: HTMLElement, pointerY: () => number, step: () => void) {
  let frame = 0;
  const tick = () => {
    frame = 0;
    const delta = autoScrollDelta(pointerY(), view.getBoundingClientRect());
    if (delta === 0) return;
    const before = view.scrollTop;
    view.scrollTop = before + delta;
    if (view.scrollTop !== before) step();
    frame = requestAnimationFrame(tick);
  };
  return {
    poke() {
      if (frame === 0 && autoScrollDelta(pointerY(), view.getBoundingClientRect()) !== 0)
        frame = requestAnimationFrame(tick);
    },
    stop() {
      if (frame !== 0) cancelAnimationFrame(frame);
      frame = 0;
    },
  };
}

/**
 * Swallows the one click that the release being handled produces: the browser dispatches it
 * in the same turn of the event loop, so the catch is taken away at the next turn.
 */
export function swallowNextClick(): void {
  const swallow = (event: MouseEvent) => {
    event.stopPropagation();
    event.preventDefault();
    window.removeEventListener('click', swallow, true);
  };
  window.addEventListener('click', swallow, true);
  setTimeout(() => window.removeEventListener('click', swallow, true), 0);
}

const cursorStyleId = 'sheet-list-gesture-cursor';

/**
 * Switches the page body's text selection off (deselecting what is selected) and, when given,
 * shows the cursor over the whole page, whatever the elements under it ask; or both back on.
 */
export function bodyTextSelection(on: boolean, cursor?: string): void {
  document.body.style.userSelect = on ? '' : 'none';
  document.getElementById(cursorStyleId)?.remove();
  if (on) return;
  window.getSelection()?.removeAllRanges();
  if (cursor) {
    const style = document.createElement('style');
    style.id = cursorStyleId;
    style.textContent = `* { cursor: ${cursor} !important; }`;
    document.head.append(style);
  }
}

/**
 * Follows the pointer from a press until its release (`onEnd(true)`) or its loss
 * (`onEnd(false)`); gives the way to end it early, as a loss.
 */
export function followPress(onMove: (event: PointerEvent) => void, onEnd: (released: boolean) => void): () => void {
  let done = false;
  const stop = (released: boolean) => {
    if (done) return;
    done = true;
    window.removeEventListener('pointermove', onMove);
    window.removeEventListener('pointerup', onUp);
    window.removeEventListener('pointercancel', onCancel);
    onEnd(released);
  };
  const onUp = () => stop(true);
  const onCancel = () => stop(false);
  window.addEventListener('pointermove', onMove);
  window.addEventListener('pointerup', onUp);
  window.addEventListener('pointercancel', onCancel);
  return () => stop(false);
}
