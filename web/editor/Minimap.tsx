// A narrow drawn overview of the whole sheet at the right of the sheet's scroll container:
// a bar per line where its text lies, a bar at the right for each answer, a faint band over
// the lines on screen. Pressing and dragging in it scrolls the sheet.
import { useEffect, useRef } from 'react';
import type { EditorView } from '@codemirror/view';

export const minimapWidth = 64;
export const minimapRowMax = 4;
export const minimapColumns = 48;
export const lineBarColumns = 0.7 * minimapColumns;
export const answerBarColumns = 12;
export const minimapAlpha = Object.freeze({ band: 0.09, text: 0.35, comment: 0.5, answer: 0.7 });

export interface MinimapProps {
  view: EditorView | null;
  /** The answer text of each line in the latest result, or null. */
  answers: readonly (string | null)[];
  /** Registers a callback for every layout change of the editor; gives its removal. */
  subscribe: (callback: () => void) => () => void;
}

/** What the drawing and the pointer need of the editor and its container, worked out afresh. */
interface Geometry {
  readonly lines: number;
  /** Row height. */
  readonly h: number;
  /** Where the editor begins within the container's scrolled content. */
  readonly editorTop: number;
  readonly first: number;
  readonly last: number;
}

function geometry(view: EditorView, container: HTMLElement, surface: HTMLCanvasElement): Geometry {
  const { doc } = view.state;
  const lines = doc.lines;
  const h = Math.min(minimapRowMax, surface.clientHeight / Math.max(1, lines));
  const editorTop = view.dom.getBoundingClientRect().top - container.getBoundingClientRect().top + container.scrollTop;
  const scroll = container.scrollTop;
  const top = Math.max(0, scroll - editorTop);
  const bottom = Math.min(view.contentHeight - 1, scroll + container.clientHeight - editorTop - 1);
  const lineAt = (height: number) => doc.lineAt(view.lineBlockAtHeight(height).from).number - 1;
  return { lines, h, editorTop, first: lineAt(top), last: lineAt(Math.max(top, bottom)) };
}

function draw(
  view: EditorView,
  container: HTMLElement,
  surface: HTMLCanvasElement,
  answers: readonly (string | null)[],
) {
  const context = surface.getContext('2d');
  if (!context) return;
  const ratio = window.devicePixelRatio || 1;
  const w = surface.clientWidth;
  const height = surface.clientHeight;
  const pixelsWide = Math.round(w * ratio);
  const pixelsHigh = Math.round(height * ratio);
  if (surface.width !== pixelsWide || surface.height !== pixelsHigh) {
    surface.width = pixelsWide;
    surface.height = pixelsHigh;
  }
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.clearRect(0, 0, w, height);
  const style = getComputedStyle(document.documentElement);
  const foreground = style.getPropertyValue('--foreground').trim();
  const faint = style.getPropertyValue('--faint').trim();
  const primary = style.getPropertyValue('--primary').trim();
  const { lines, h, first, last } = geometry(view, container, surface);
  const c = w / minimapColumns;
  const b = Math.max(1, h / 2);
  if (first > 0 || last < lines - 1) {
    context.globalAlpha = minimapAlpha.band;
    context.fillStyle = foreground;
    context.fillRect(0, first * h, w, Math.max(h, (last - first + 1) * h));
  }
  let i = 0;
  for (const cursor = view.state.doc.iterLines(); !cursor.next().done; i++) {
    const text = cursor.value;
    const y = i * h + (h - b) / 2;
    const rest = text.trimStart();
    const length = rest.trimEnd().length;
    if (length > 0) {
      const comment = rest.startsWith('//');
      context.globalAlpha = comment ? minimapAlpha.comment : minimapAlpha.text;
      context.fillStyle = comment ? faint : foreground;
      context.fillRect((text.length - rest.length) * c, y, Math.min(length, lineBarColumns) * c, b);
    }
    const answer = answers[i];
    if (answer) {
      const bar = Math.min(answer.length, answerBarColumns) * c;
      context.globalAlpha = minimapAlpha.answer;
      context.fillStyle = primary;
      context.fillRect(w - bar, y, bar, b);
    }
  }
  context.globalAlpha = 1;
}

export function Minimap({ view, answers, subscribe }: MinimapProps) {
  const surfaceRef = useRef<HTMLCanvasElement>(null);
  const answersRef = useRef(answers);
  const requestRef = useRef<() => void>(() => {});

  useEffect(() => {
    answersRef.current = answers;
    requestRef.current();
  }, [answers]);

  useEffect(() => {
    const surface = surfaceRef.current;
    const container = surface?.parentElement;
    if (!view || !surface || !container) return;
    let frame = 0;
    let grab: number | null = null;

    const request = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        draw(view, container, surface, answersRef.current);
      });
    };
    requestRef.current = request;

    const fit = () => {
      const height = container.clientHeight - parseFloat(getComputedStyle(container).paddingTop || '0');
      surface.style.height = `${height}px`;
      surface.style.marginBottom = `${-height}px`;
    };

    const scrollTo = (position: number) => {
      const { lines, editorTop } = geometry(view, container, surface);
      const p = Math.min(Math.max(position, 0), lines - 1);
      const k = Math.floor(p);
      const block = view.lineBlockAt(view.state.doc.line(k + 1).from);
      container.scrollTop = editorTop + block.top + (p - k) * block.height;
    };

    const pointerY = (event: PointerEvent) => event.clientY - surface.getBoundingClientRect().top;
    const onDown = (event: PointerEvent) => {
      if (event.button !== 0) return;
      event.preventDefault();
      surface.setPointerCapture(event.pointerId);
      surface.style.cursor = 'grabbing';
      const { h, first, last } = geometry(view, container, surface);
      const y = pointerY(event);
      const bandTop = first * h;
      const bandHeight = (last - first + 1) * h;
      if (y >= bandTop && y <= bandTop + bandHeight) grab = y - bandTop;
      else {
        grab = bandHeight / 2;
        scrollTo((y - grab) / h);
      }
    };
    const onMove = (event: PointerEvent) => {
      if (grab === null) return;
      scrollTo((pointerY(event) - grab) / geometry(view, container, surface).h);
    };
    const onRelease = () => {
      grab = null;
      surface.style.cursor = '';
    };

    const unsubscribe = subscribe(request);
    const resize = new ResizeObserver(() => {
      fit();
      request();
    });
    resize.observe(container);
    container.addEventListener('scroll', request, { passive: true });
    surface.addEventListener('pointerdown', onDown);
    surface.addEventListener('pointermove', onMove);
    surface.addEventListener('pointerup', onRelease);
    surface.addEventListener('lostpointercapture', onRelease);
    fit();
    request();
    return () => {
      unsubscribe();
      resize.disconnect();
      container.removeEventListener('scroll', request);
      surface.removeEventListener('pointerdown', onDown);
      surface.removeEventListener('pointermove', onMove);
      surface.removeEventListener('pointerup', onRelease);
      surface.removeEventListener('lostpointercapture', onRelease);
      if (frame) cancelAnimationFrame(frame);
      requestRef.current = () => {};
    };
  }, [view, subscribe]);

  return (
    <canvas
      ref={surfaceRef}
      aria-hidden="true"
      className="cm-vorlin-minimap"
      style={{
        display: 'block',
        width: `${minimapWidth}px`,
        position: 'sticky',
        top: 0,
        zIndex: 1,
        marginLeft: 'auto',
        marginRight: '12px',
        flexShrink: 0,
        alignSelf: 'flex-end',
        cursor: 'grab',
      }}
    />
  );
}
