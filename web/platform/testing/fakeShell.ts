// A stand-in for what the shell injects into a page: answers from a table, records every
// call, and delivers events as the host would.
import type { ShellFeatures } from '../bridge.ts';

type Sink = (event: string, payload: unknown) => void;
export type FakeAnswer = { ok: true; value: unknown } | { ok: false; error: string };
export type FakeCall = { kind: string; name: string; args: any };

export function fakeShell(
  answers: Record<string, FakeAnswer | ((args: any) => FakeAnswer)>,
  options: { label?: string; features?: ShellFeatures } = {},
) {
  const calls: FakeCall[] = [];
  const sinks = new Set<Sink>();
  let release: (() => void) | null = null;
  const handle = {
    label: options.label ?? 'sheet-abc',
    features: options.features ?? {},
    async post(kind: string, name: string, args: unknown) {
      calls.push({ kind, name, args });
      if (name === 'event:listen' && handle.holdListen) await new Promise<void>((r) => (release = r));
      const entry = answers[name];
      const a = (typeof entry === 'function' ? entry(args) : entry) ?? { ok: true, value: null };
      if (a.ok) return a.value;
      throw a.error;
    },
    onEvent(sink: Sink) {
      sinks.add(sink);
      return () => sinks.delete(sink);
    },
    deliver(event: string, payload: unknown) {
      for (const s of sinks) s(event, payload);
    },
    holdListen: false,
    release: () => release?.(),
  };
  const g = globalThis as { window?: any };
  if (g.window && typeof g.window === 'object' && 'document' in g.window) g.window.__VORLIN_SHELL__ = handle;
  else g.window = { __VORLIN_SHELL__: handle };
  return { handle, calls };
}

/** Removes the stand-in again. */
export function removeFakeShell(): void {
  const g = globalThis as { window?: any };
  if (g.window && 'document' in g.window) delete g.window.__VORLIN_SHELL__;
  else delete g.window;
}
