// Whether this window is signed in, what a signed-in window runs, and signing in and out.
import { useSyncExternalStore } from 'react';
import { clearOutbox, startAnalytics } from './analytics.ts';
import { api, getToken, setToken } from './client.ts';
import { queryClient, queryKeys } from './cache.ts';
import { clearSnapshots } from './doc/snapshots.ts';
import { clearKept } from './kept.ts';
import { retryPendingSheets } from './pending.ts';
import { syncPlatform, type SecretStore } from './platform-contract.ts';
import { services } from './services.ts';

export type AuthState = 'loading' | 'signedIn' | 'signedOut';

export const pushPingInterval = 300_000;

let state: AuthState = 'loading';
const listeners: Array<(state: AuthState) => void> = [];
let pushSetUp = false;
let ending: Promise<void> | undefined;

export function authState(): AuthState {
  return state;
}

/** Changes the state and tells every listener, in the order they were added. */
export function setAuthState(next: AuthState): void {
  state = next;
  for (const listener of [...listeners]) listener(next);
}

/** Listens to every later change; gives the operation that stops listening. */
export function onAuthState(listener: (state: AuthState) => void): () => void {
  listeners.push(listener);
  return () => {
    const at = listeners.indexOf(listener);
    if (at >= 0) listeners.splice(at, 1);
  };
}

/** For screens: the current state, drawn again on every change. */
export function currentAuthState(): AuthState {
  return useSyncExternalStore(onAuthState, authState, authState);
}

/** Reads the keychain token into the client; a failed read counts as none. */
export async function readStoredToken(store: SecretStore): Promise<boolean> {
  let token: string | null = null;
  try {
    token = await store.read();
  } catch {
    token = null;
  }
  const signedIn = typeof token === 'string' && token !== '';
  setToken(signedIn ? token : null);
  return signedIn;
}

export async function bootSession(): Promise<void> {
  const signedIn = await readStoredToken(syncPlatform().token);
  setAuthState(signedIn ? 'signedIn' : 'signedOut');
  if (signedIn) {
    void startPush();
    void retryPendingSheets();
    startAnalytics();
  }
}

export async function beginSession(token: string | null | undefined): Promise<void> {
  if (typeof token === 'string' && token !== '') await syncPlatform().token.save(token);
  setToken(token ?? null);
  queryClient.clear();
  clearKept();
  clearSnapshots();
  try {
    await queryClient.fetchQuery({ queryKey: queryKeys.me, queryFn: () => api.me(), staleTime: 0 });
  } catch {
    // The screens' gate waits for the record instead.
  }
  setAuthState('signedIn');
  void startPush();
  startAnalytics();
  // Sheets this user made offline before an earlier sign-out are theirs to send now.
  void retryPendingSheets();
}

/**
 * Signs this window out. Concurrent calls (several fetches answering 401 together) share
 * one run; a later call runs the steps again and reaches the same end.
 */
export function endSession(callApi = true): Promise<void> {
  if (ending) return ending;
  ending = endSteps(callApi).finally(() => {
    ending = undefined;
  });
  return ending;
}

async function endSteps(callApi: boolean): Promise<void> {
  const mine = getToken();
  if (callApi) {
    try {
      await api.signOut();
    } catch {
      // Signing out never fails: the local steps below always run.
    }
  }
  const store = syncPlatform().token;
  // Another window may have signed in since this one read the keychain: its token and the
  // lock-PIN copy that goes with it are not this window's to remove.
  let stored: string | null | undefined;
  let readable = true;
  try {
    stored = await store.read();
  } catch {
    readable = false;
  }
  const holdsMine = !readable || (stored != null && stored !== '' && stored === mine);
  if (holdsMine) {
    try {
      await store.clear();
    } catch {
      // Ignored.
    }
    try {
      await services().forgetLockPin();
    } catch {
      // Ignored.
    }
  }
  clearOutbox();
  setToken(null);
  queryClient.clear();
  clearKept();
  clearSnapshots();
  services().setSignInHints({});
  setAuthState('signedOut');
}

export async function startPush(): Promise<void> {
  const p = syncPlatform();
  if (!p.mainWindow) return;
  if (!pushSetUp) {
    pushSetUp = true;
    p.push.onToken((registration) => {
      api.setPushToken(registration).catch(() => {
        // Stays remembered as unsent; the next focus or tick sends it again.
      });
    });
    const ping = () => {
      if (state === 'signedIn') api.pushTimeZoneMoved().catch(() => {});
    };
    (globalThis as { window?: Window }).window?.addEventListener('focus', ping);
    setInterval(ping, pushPingInterval);
  }
  try {
    await p.push.register();
  } catch {
    // The host answers later through the token handler, or not at all.
  }
}

function onOnline(): void {
  if (state === 'signedIn') void retryPendingSheets();
}

(globalThis as { window?: Window }).window?.addEventListener('online', onOnline);

/** Test-only internals. */
export const __test = {
  onOnline,
  reset(): void {
    state = 'loading';
    listeners.length = 0;
  },
};
