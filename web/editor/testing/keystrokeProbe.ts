// Times one real keystroke in a page: from the keydown's time stamp to the first frame after
// the edited line's new answer is in the DOM (a frame callback, then a message-channel task,
// which runs once that frame has been painted). The keystroke benchmark drives it.
import type { EditorView } from '@codemirror/view';

export interface KeystrokeTime {
  /** Keydown to the painted frame, ms. */
  readonly ms: number;
  /** Of which inside the engine's evaluation, ms. */
  readonly engineMs: number;
  /** When the frame was painted, in ms since 1970 (`performance.timeOrigin + performance.now()`). */
  readonly paintedAt: number;
}

interface Pending {
  readonly line: number;
  readonly expected: string | null;
  start?: number;
  engineAtStart?: number;
  done?: boolean;
  readonly resolve: (time: KeystrokeTime) => void;
}

export interface KeystrokeProbe {
  /** Expects the next keydown to make line `line` (from 1) show `expected` as its answer. */
  arm(line: number, expected: string | null): void;
  /** Expects line `line` to come to show `expected` after a change made elsewhere (see `paintedAt`). */
  armRemote(line: number, expected: string | null): void;
  /** The time of the armed keystroke, once its answer is painted. */
  result(): Promise<KeystrokeTime>;
  /** The answer the line shows now. */
  shown(line: number): string | null;
  /** Focuses the editor with the caret at the start of line `line`, scrolled into view. */
  caretTo(line: number): void;
}

export function installKeystrokeProbe(view: EditorView, engineTime: () => number): KeystrokeProbe {
  let pending: Pending | null = null;
  let result: Promise<KeystrokeTime> = Promise.reject(new Error('nothing armed'));
  result.catch(() => {});

  function shown(line: number): string | null {
    const { node } = view.domAtPos(view.state.doc.line(line).from);
    const element = node instanceof Element ? node : node.parentElement;
    const lineElement = element?.closest('.cm-line');
    return lineElement?.querySelector('.cm-vorlin-answer')?.textContent ?? null;
  }

  function check(): void {
    const p = pending;
    if (!p || p.start === undefined || p.done || shown(p.line) !== p.expected) return;
    p.done = true;
    const engineMs = engineTime() - (p.engineAtStart as number);
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        const now = performance.now();
        p.resolve({ ms: now - (p.start as number), engineMs, paintedAt: performance.timeOrigin + now });
      };
      channel.port2.postMessage(null);
    });
  }

  window.addEventListener(
    'keydown',
    (event) => {
      if (!pending || pending.start !== undefined) return;
      pending.start = event.timeStamp;
      pending.engineAtStart = engineTime();
    },
    true,
  );
  new MutationObserver(check).observe(view.dom, { childList: true, subtree: true, characterData: true });

  return {
    arm(line, expected) {
      result = new Promise<KeystrokeTime>((resolve) => {
        pending = { line, expected, resolve };
      });
    },
    armRemote(line, expected) {
      result = new Promise<KeystrokeTime>((resolve) => {
        pending = { line, expected, resolve, start: performance.now(), engineAtStart: engineTime() };
      });
    },
    result: () => result,
    shown,
    caretTo(line) {
      view.focus();
      view.dispatch({ selection: { anchor: view.state.doc.line(line).from }, scrollIntoView: true });
    },
  };
}
