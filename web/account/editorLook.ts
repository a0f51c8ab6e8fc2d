// The sheet editor's look on this device (current line band, line numbers, minimap), shared by
// every window: kept under "vorlin.editorLook", and followed at once when another window
// changes it. Not part of the user's server preferences.
import { useSyncExternalStore } from 'react';

export interface EditorLook {
  /** A tinted band under the line being typed on. */
  readonly currentLine: boolean;
  readonly lineNumbers: boolean;
  readonly minimap: boolean;
}

export const editorLookDefaults: EditorLook = Object.freeze({ currentLine: true, lineNumbers: false, minimap: false });

export const editorLookKey = 'vorlin.editorLook';

const fields = ['currentLine', 'lineNumbers', 'minimap'] as const;

/** The defaults overlaid with the stored fields that are booleans; anything unreadable gives the defaults. */
export function readEditorLook(): EditorLook {
  let stored: unknown;
  try {
    const text = localStorage.getItem(editorLookKey);
    stored = text === null ? null : JSON.parse(text);
  } catch {
    stored = null;
  }
  const look: Record<string, boolean> = { ...editorLookDefaults };
  if (stored !== null && typeof stored === 'object') {
    for (const field of fields) {
      const value = (stored as Record<string, unknown>)[field];
      if (typeof value === 'boolean') look[field] = value;
    }
  }
  return Object.freeze(look as unknown as EditorLook);
}

let current: EditorLook | undefined;
const listeners = new Set<() => void>();

function tell(): void {
  for (const listener of [...listeners]) listener();
}

function onStorage(event: StorageEvent): void {
  if (event.key !== editorLookKey && event.key !== null) return;
  current = readEditorLook();
  tell();
}

// From the window's load on: another window's write is read again here.
if (typeof window !== 'undefined') window.addEventListener('storage', onStorage);

export const EditorLookStore = {
  get(): EditorLook {
    current ??= readEditorLook();
    return current;
  },
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
};

/** The current look, drawn again on every change, also another window's. */
export function useEditorLook(): EditorLook {
  return useSyncExternalStore(EditorLookStore.subscribe, EditorLookStore.get, EditorLookStore.get);
}

/** Merges the fields into the look, stores it (a failed write is ignored) and tells this window. */
export function setEditorLook(change: Partial<EditorLook>): void {
  current = Object.freeze({ ...EditorLookStore.get(), ...change });
  try {
    localStorage.setItem(editorLookKey, JSON.stringify(current));
  } catch {
    // Kept for this window's life only.
  }
  tell();
}
