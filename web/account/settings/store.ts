// Whether the settings dialog is open and which part it shows: one record per window, never
// stored. It outlives the dialog and signing out, so the dialog opens again on the last part.
import { useSyncExternalStore } from 'react';

export type SettingsPartId = 'profile' | 'security' | 'money' | 'look' | 'editor' | 'notifications' | 'about';

export interface SettingsDialogState {
  readonly open: boolean;
  readonly part: SettingsPartId;
}

const initial: SettingsDialogState = { open: false, part: 'profile' };
let current = initial;
const listeners = new Set<() => void>();

function set(next: SettingsDialogState): void {
  current = next;
  for (const listener of [...listeners]) listener();
}

export function settingsDialogState(): SettingsDialogState {
  return current;
}

/** Opens the dialog; on the given part, else on the last one shown. */
export function openSettingsDialog(part?: SettingsPartId): void {
  set({ open: true, part: part ?? current.part });
}

/** Closes the dialog; the part is kept. */
export function closeSettingsDialog(): void {
  set({ ...current, open: false });
}

export function showSettingsPart(part: SettingsPartId): void {
  set({ ...current, part });
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useSettingsDialog(): SettingsDialogState {
  return useSyncExternalStore(subscribe, settingsDialogState, settingsDialogState);
}

/** Test-only: the record of a new window. */
export const __test = {
  reset(): void {
    current = initial;
  },
};
