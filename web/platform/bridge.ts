// The page's bridge to the native host: native commands with named JSON arguments, the
// shell's operations, and host events. Every window's page uses this one module. A failing
// call rejects with the host's error text as a plain string.

/** What the shell offers this copy of the app: `updates` only in an installed copy. */
export interface ShellFeatures {
  readonly updates?: boolean;
}

/** What the shell injects into the top frame of the app's own pages. */
interface ShellHandle {
  readonly label: string;
  readonly features?: ShellFeatures;
  post(kind: 'command' | 'operation', name: string, args: Record<string, unknown>): Promise<unknown>;
  onEvent(sink: (event: string, payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __VORLIN_SHELL__?: ShellHandle;
  }
}

export const notInShellText = "the native shell isn't available in this page";

function shell(): ShellHandle {
  const handle = typeof window === 'undefined' ? undefined : window.__VORLIN_SHELL__;
  if (!handle) throw notInShellText;
  return handle;
}

/** Whether this page runs inside the native shell. */
export function inShell(): boolean {
  return typeof window !== 'undefined' && window.__VORLIN_SHELL__ !== undefined;
}

/** The label of this page's window ("main", "sheet-…", "pdf-…"). */
export function windowLabel(): string {
  return shell().label;
}

/** What the shell offers this copy; nothing outside the shell. */
export function shellFeatures(): ShellFeatures {
  return (inShell() && window.__VORLIN_SHELL__?.features) || {};
}

/** Runs a native command; resolves with its answer, rejects with its error text. */
export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await shell().post('command', command, args)) as T;
}

/** Runs a shell operation (subject to the shell's permission check). */
export async function operate<T = unknown>(operation: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await shell().post('operation', operation, args)) as T;
}

type Listener = (payload: unknown) => void;
const listeners = new Map<string, Set<Listener>>();
let detach: (() => void) | null = null;

function route(event: string, payload: unknown): void {
  const set = listeners.get(event);
  if (!set) return;
  for (const listener of [...set]) listener(payload);
}

/**
 * Listens to a host event sent to any window. Resolves with an unsubscribe function once
 * the shell has accepted the subscription.
 */
export async function listen(event: string, listener: Listener): Promise<() => void> {
  const sink = shell();
  // In place before the shell hears of the subscription, so an event the shell sends as
  // soon as it has (held incoming links, say) is not missed.
  if (!detach) detach = sink.onEvent(route);
  let set = listeners.get(event);
  if (!set) listeners.set(event, (set = new Set()));
  const entries = set;
  const entry: Listener = (payload) => listener(payload);
  entries.add(entry);
  let active = true;
  const stop = (): void => {
    if (!active) return;
    active = false;
    entries.delete(entry);
    if (entries.size === 0 && listeners.get(event) === entries) {
      listeners.delete(event);
      operate('event:unlisten', { event }).catch(() => {});
    }
  };
  try {
    await operate('event:listen', { event });
  } catch (error) {
    active = false;
    entries.delete(entry);
    if (entries.size === 0 && listeners.get(event) === entries) listeners.delete(event);
    throw error;
  }
  return stop;
}

/**
 * Like `listen`, but gives the unsubscribe function at once; calling it before the
 * subscription is in place cancels the subscription as soon as it completes.
 */
export function subscribe(event: string, listener: Listener): () => void {
  let cancelled = false;
  let stop: (() => void) | null = null;
  listen(event, listener).then(
    (unlisten) => {
      if (cancelled) unlisten();
      else stop = unlisten;
    },
    () => {},
  );
  return () => {
    cancelled = true;
    stop?.();
  };
}

/** Sends an event to every window. */
export function emit(event: string, payload: unknown = null): Promise<void> {
  return operate('event:emit', { event, payload });
}

/** Sends an event to the window labelled `target`. */
export function emitTo(target: string, event: string, payload: unknown = null): Promise<void> {
  return operate('event:emit-to', { target, event, payload });
}

/** Test-only internals. */
export const __test = {
  reset(): void {
    listeners.clear();
    detach?.();
    detach = null;
  },
};
