// The locked sheets unlocked in this window since the last lock-all: in memory only, never
// stored or shared, so every window (and every start) begins with none.
import { useSyncExternalStore } from 'react';

/** The ids of the locked sheets this window has unlocked. */
export type UnlockedSheets = ReadonlySet<string>;

// Replaced, never changed in place, so a screen comparing sets sees every change.
let unlocked: UnlockedSheets = new Set();
const listeners = new Set<() => void>();

function replace(next: UnlockedSheets): void {
  unlocked = next;
  for (const listener of [...listeners]) listener();
}

/** The set as it is now. */
export function unlockedSheets(): UnlockedSheets {
  return unlocked;
}

/** Tells the listener of every change; gives the operation that stops it. */
export function onUnlockedChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Adds the sheet and tells every listener, also when it was unlocked already. */
export function markUnlocked(sheetId: string): void {
  replace(new Set(unlocked).add(sheetId));
}

/** Locks every sheet again; with none unlocked nothing changes and nobody is told. */
export function lockAllNow(): void {
  if (unlocked.size === 0) return;
  replace(new Set());
}

/** For screens: whether the sheet is unlocked here, drawn again on every change of the set. */
export function useUnlocked(sheetId: string): boolean {
  return useSyncExternalStore(onUnlockedChange, unlockedSheets, unlockedSheets).has(sheetId);
}

/** Whether the sheet is unlocked here now (for actions, outside rendering). */
export function isUnlocked(sheetId: string): boolean {
  return unlocked.has(sheetId);
}
