// Product events, kept in an outbox in local storage and sent in batches by one flush at a time.
import { isApiError, isTransient } from './apiError.ts';
import { request } from './client.ts';

export const outboxKey = 'vorlin.analytics.outbox';
export const activatedPrefix = 'vorlin.activated.';
export const analyticsBatchSize = 100;
export const analyticsSessionGap = 1_800_000;
export const outboxLimit = 500;

export interface AnalyticsEvent {
  id: string;
  name: string;
  ts: number;
  sessionId: string;
  context: Record<string, never>;
  props: Record<string, unknown>;
}

let analyticsSessionId: string = crypto.randomUUID();
let hiddenSince: number | undefined;
let started = false;
let flushing = false;

function storage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}

export function readOutbox(): AnalyticsEvent[] {
  try {
    const raw = storage()?.getItem(outboxKey);
    if (!raw) return [];
    const list: unknown = JSON.parse(raw);
    return Array.isArray(list) ? (list as AnalyticsEvent[]) : [];
  } catch {
    return [];
  }
}

/** Stores the last 500 events; returns whether the write went through. */
export function writeOutbox(list: AnalyticsEvent[]): boolean {
  try {
    const store = storage();
    if (!store) return false;
    if (list.length === 0) store.removeItem(outboxKey);
    else store.setItem(outboxKey, JSON.stringify(list.slice(-outboxLimit)));
    return true;
  } catch {
    return false;
  }
}

export function clearOutbox(): void {
  try {
    storage()?.removeItem(outboxKey);
  } catch {
    // Nothing to drop then.
  }
}

export function track(name: string, props: Record<string, unknown> = {}): void {
  const list = readOutbox();
  list.push({ id: crypto.randomUUID(), name, ts: Date.now(), sessionId: analyticsSessionId, context: {}, props });
  writeOutbox(list);
  void flushOutbox();
}

export async function flushOutbox(): Promise<void> {
  if (flushing) return;
  flushing = true;
  // Batches already sent whose removal from the outbox could not be stored: never again.
  const sent = new Set<string>();
  try {
    for (;;) {
      const batch = readOutbox()
        .filter((event) => !sent.has(event.id))
        .slice(0, analyticsBatchSize);
      if (batch.length === 0) return;
      try {
        await request('POST', '/i', { events: batch, sentAt: Date.now() });
      } catch (error) {
        // No network, busy or broken server (or an answer that isn't JSON): keep everything.
        if (!isApiError(error) || isTransient(error)) return;
        // Any other refusal drops this batch, or the same events would block the outbox forever.
      }
      const ids = new Set(batch.map((event) => event.id));
      for (const id of ids) sent.add(id);
      writeOutbox(readOutbox().filter((event) => !ids.has(event.id)));
    }
  } finally {
    flushing = false;
  }
}

function visible(): boolean {
  const doc = (globalThis as { document?: Document }).document;
  return !doc || doc.visibilityState !== 'hidden';
}

export function onVisibilityChange(now: number = Date.now()): void {
  if (!visible()) {
    hiddenSince = now;
    return;
  }
  if (hiddenSince !== undefined && now - hiddenSince >= analyticsSessionGap) {
    analyticsSessionId = crypto.randomUUID();
    track('session_started');
  }
  hiddenSince = undefined;
}

export function startAnalytics(): void {
  track('opened');
  track('session_started');
  if (started) return;
  started = true;
  const win = (globalThis as { window?: Window }).window;
  const doc = (globalThis as { document?: Document }).document;
  doc?.addEventListener('visibilitychange', () => onVisibilityChange());
  win?.addEventListener('online', () => void flushOutbox());
}

export function trackActivated(userId: string): void {
  const key = activatedPrefix + userId;
  try {
    const store = storage();
    if (!store) return;
    const mark = store.getItem(key);
    if (mark != null && mark !== '') return;
    store.setItem(key, '1');
  } catch {
    return;
  }
  track('activated');
}

/** Test-only internals. */
export const __test = {
  sessionId: (): string => analyticsSessionId,
  reset(): void {
    analyticsSessionId = crypto.randomUUID();
    hiddenSince = undefined;
    flushing = false;
  },
};
