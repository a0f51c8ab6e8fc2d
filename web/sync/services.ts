// What this folder needs from the screens and from the other parts of the front end. The
// entry installs the real ones at start-up; each default does nothing visible, so a window
// without screens (a print window, a test) still runs the client, cache and session.
import type { Preferences } from './types.ts';

export interface LocaleFacts {
  region: string | undefined;
  decimal: string | undefined;
  group: string | undefined;
}

export interface SyncServices {
  /** Shows an error toast with this text. */
  errorToast(text: string): void;
  /** The lock-PIN service's forget: waits for its queued writes, then clears the copy. */
  forgetLockPin(): Promise<void>;
  /** Replaces the in-memory sign-in hints. */
  setSignInHints(hints: { name?: string; picture?: string }): void;
  /** The default preferences of a locale (the engine's table). */
  defaultPreferences(facts: LocaleFacts): Preferences;
}

let installed: Partial<SyncServices> = {};

/** Installs (or replaces) some of the services. */
export function setSyncServices(services: Partial<SyncServices>): void {
  installed = { ...installed, ...services };
}

export function services(): SyncServices {
  return {
    errorToast: installed.errorToast ?? (() => {}),
    forgetLockPin: installed.forgetLockPin ?? (async () => {}),
    setSignInHints: installed.setSignInHints ?? (() => {}),
    defaultPreferences:
      installed.defaultPreferences ??
      (() => {
        throw new Error('the preference defaults have not been installed');
      }),
  };
}

/** Test-only internals. */
export const __test = {
  reset(): void {
    installed = {};
  },
};
