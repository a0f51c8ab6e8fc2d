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

/** What this page has been handed so far, and who is watching; one per page. */
interface PageLinks {
  lists: string[][];
  watchers: Set<(links: string[]) => void>;
}

let pageLinks: PageLinks | null = null;

function hand(state: PageLinks, links: string[]): void {
  state.lists.push(links);
  for (const watcher of [...state.watchers]) watcher(links);
}

/** Reads the launch links once, then hears the later ones, for every watcher of the page. */
function startPageLinks(): PageLinks {
  const state: PageLinks = { lists: [], watchers: new Set() };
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
    if (links.length > 0 && joined !== '' && joined !== seen) {
      try {
        store?.setItem(launchLinkKey, joined);
      } catch {
        // storage refused: the links are still handed over
      }
      hand(state, links);
    }
    subscribe(incomingLinksEvent, (payload) => {
      const later = strings(payload);
      if (later.length > 0) hand(state, later);
    });
  })();
  return state;
}

/**
 * Calls `callback` with the launch links (at most once per page session), then with every
 * later list of links. Every watcher of a page hears the same lists: one that starts late
 * is first handed, at once and in order, those the page already had. Gives a function that
 * stops the watching.
 */
export function watchLinks(callback: (links: string[]) => void): () => void {
  const state = (pageLinks ??= startPageLinks());
  for (const links of state.lists) callback(links);
  state.watchers.add(callback);
  return () => {
    state.watchers.delete(callback);
  };
}

/** Test-only internals. */
export const __test = {
  reset(): void {
    pageLinks = null;
  },
};
