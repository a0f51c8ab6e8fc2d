// The application's update state and its checks: on a schedule in the main window, on demand
// from the About pane, and the lasting toast once an installed update waits for a restart.
// Only a copy that updates itself has the Platform's `updates`; without it nothing is checked.
import { useSyncExternalStore } from 'react';
import { platform } from '../../platform/holder.ts';
import type { Platform } from '../../platform/types.ts';
import { endless, showToast } from '../../ui/toast.tsx';

export type UpdateState =
  { readonly state: 'idle' | 'checking' | 'latest' | 'failed' } | { readonly state: 'ready'; readonly version: string };

/** The first scheduled check, after start. */
export const updateFirstDelay = 10_000;
/** Every later one, counted from the scheduling: 6 hours. */
export const updateInterval = 21_600_000;

export const restartFailedText = 'Vorlin couldn’t restart. Quit it and open it again.';

type Updater = NonNullable<Platform['updates']>;

let current: UpdateState = { state: 'idle' };
const listeners = new Set<() => void>();
/** The version a check found and installed; kept for the rest of the run. */
let found: string | null = null;
/** The check under way: later calls share it, so two installs never run at once. */
let running: Promise<string | null> | undefined;
/** Whether a caller of the running check wants the toast. */
let toastWanted = false;

function setState(next: UpdateState): void {
  current = next;
  for (const listener of [...listeners]) listener();
}

export function updateState(): UpdateState {
  return current;
}

export function onUpdateState(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** For screens: the current state, drawn again on every change. */
export function useUpdateState(): UpdateState {
  return useSyncExternalStore(onUpdateState, updateState, updateState);
}

/** This copy's updater, or none when it does not update itself. */
export function updater(): Updater | undefined {
  return platform<Platform>().updates;
}

/** The failure's own text: the host's plain string or an error's message, nothing else of it. */
export function failureText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/**
 * Checks for an update (the updater downloads and installs one before it answers): its
 * version, or null when there is none; fails when the check fails. Once a version was found
 * it is answered at once. A call while a check runs shares that check.
 */
export function checkForUpdate(quiet = false): Promise<string | null> {
  if (found !== null) return Promise.resolve(found);
  if (!quiet) toastWanted = true;
  if (running) return running;
  const updates = updater();
  if (!updates) return Promise.reject(new Error('this copy of Vorlin does not update itself'));
  setState({ state: 'checking' });
  running = (async () => {
    try {
      const version = await updates.check();
      if (version === null || version === undefined) {
        setState({ state: 'latest' });
        return null;
      }
      found = version;
      setState({ state: 'ready', version });
      if (toastWanted) toastUpdateReady(version);
      return version;
    } catch (error) {
      setState({ state: 'failed' });
      throw error;
    } finally {
      running = undefined;
      toastWanted = false;
    }
  })();
  return running;
}

/** Restarts into the installed version. */
export async function restartToUpdate(): Promise<void> {
  try {
    await updater()?.relaunch();
  } catch (error) {
    console.error('Restart failed', failureText(error));
    showToast.error(restartFailedText);
  }
}

/** The toast that stays until dismissed, with "Restart". */
export function toastUpdateReady(version: string): void {
  showToast(`Vorlin ${version} is ready`, {
    description: 'It opens with the next launch.',
    duration: endless,
    action: { label: 'Restart', run: () => void restartToUpdate() },
  });
}

function scheduledCheck(): void {
  checkForUpdate().catch((error: unknown) => console.warn('Update check failed', failureText(error)));
}

/**
 * The main window's checks: one after `updateFirstDelay`, and one every `updateInterval`
 * from now on. Nothing in other windows, or in a copy that does not update itself.
 */
export function scheduleUpdateChecks(): void {
  const shell = platform<Platform>();
  if (!shell.mainWindow || !shell.updates) return;
  setTimeout(scheduledCheck, updateFirstDelay);
  setInterval(scheduledCheck, updateInterval);
}

/** Test-only: a fresh run. */
export const __test = {
  reset(): void {
    current = { state: 'idle' };
    listeners.clear();
    found = null;
    running = undefined;
    toastWanted = false;
  },
};
