// The one lock under which every read–change–write of the PIN copy runs. All windows of the
// app share one web context, so a Web Lock of this name keeps two windows from reading the
// same count of wrong tries and each writing it plus one.

export const pinCopyLockName = 'vorlin-pin-copy';

/** What the copy's users need of a lock manager: exclusive, first come first served, by name. */
export interface CopyLocks {
  request<T>(name: string, work: () => Promise<T>): Promise<T>;
}

/**
 * Exclusive locks within this page only: each request for a name waits for the ones made
 * before it. What a page without Web Locks falls back to, and a manager tests can share.
 */
export function createPageLocks(): CopyLocks {
  const tails = new Map<string, Promise<unknown>>();
  return {
    request<T>(name: string, work: () => Promise<T>): Promise<T> {
      const before = tails.get(name) ?? Promise.resolve();
      const run = before.then(work);
      const tail = run.then(
        () => undefined,
        () => undefined,
      );
      tails.set(name, tail);
      void tail.then(() => {
        if (tails.get(name) === tail) tails.delete(name);
      });
      return run;
    },
  };
}

/** The web context's Web Locks, shared by every window; this page's own when there are none. */
export function webLocks(): CopyLocks {
  const manager = (globalThis as { navigator?: { locks?: LockManager } }).navigator?.locks;
  if (!manager) return createPageLocks();
  return {
    async request<T>(name: string, work: () => Promise<T>): Promise<T> {
      return await manager.request(name, () => work());
    },
  };
}
