// Incoming links for the main window: the links the app was launched with, handed over
// once per page session (a reload of the same window does not hand them again, a new
// launch does), then every list of links that a later launch hands to the running app.
import { operate, subscribe } from './bridge.ts';

/** Session-storage key holding the launch links already handed over, joined by a blank. */
export const launchLinkKey = 'vorlin.launchLink';
/** The shell's event for links handed over by a later launch. */
export const incomingLinksEvent = 'deep-link:opened';

function strings(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

function session(): Storage | null {
  try {
    return typeof sessionStorage === 'undefined' ? null : sessionStorage;
  } catch {
    return null;
  }
}

/**
 * Calls `callback` with the launch links (at most once per page session), then with every
 * later list of links. Gives a function that stops the watching.
 */
export function watchLinks(callback: (links: string[]) => void): () => void {
  let stopped = false;
  let unsubscribe: (() => void) | null = null;
  void (async () => {
    let links: string[] = [];
    try {
      links = strings(await operate('deep-link:get-current'));
    } catch {
      links = []; // a failed request counts as no links
    }
    const joined = links.join(' ');
    const store = session();
    let seen: string | null = null;
    try {
      seen = store ? store.getItem(launchLinkKey) : null;
    } catch {
      seen = null;
    }
    if (!stopped && links.length > 0 && joined !== '' && joined !== seen) {
      try {
        store?.setItem(launchLinkKey, joined);
      } catch {
        // storage refused: the links are still handed over
      }
      callback(links);
    }
    if (stopped) return;
    unsubscribe = subscribe(incomingLinksEvent, (payload) => {
      const later = strings(payload);
      if (later.length > 0) callback(later);
    });
  })();
  return () => {
    stopped = true;
    unsubscribe?.();
  };
}
