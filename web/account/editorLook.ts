// This device's look of the sheet editor (the current line's band, line numbers, the
// minimap), kept in local storage and shared by every window: a change here is stored and
// told to this window's subscribers, and another window's change reaches them through the
// storage event.
import { useSyncExternalStore } from 'react';
import type { EditorLook as EditorLookFields } from '../editor/sheetEditor.ts';

export type EditorLook = Readonly<Required<EditorLookFields>>;

export const editorLookKey = 'vorlin.editorLook';

export const editorLookDefaults: EditorLook = Object.freeze({ currentLine: true, lineNumbers: false, minimap: false });

const fields = ['currentLine', 'lineNumbers', 'minimap'] as const;

/** The defaults overlaid with the stored fields that are booleans; nothing readable gives the defaults. */
export function readEditorLook(): EditorLook {
  let stored: unknown;
  try {
    const text = localStorage.getItem(editorLookKey);
    stored = text === null ? null : JSON.parse(text);
  } catch {
    return editorLookDefaults;
  }
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return editorLookDefaults;
  const look = { ...editorLookDefaults };
  for (const field of fields) {
    const value = (stored as Record<string, unknown>)[field];
    if (typeof value === 'boolean') look[field] = value;
  }
  return Object.freeze(look);
}

let current: EditorLook = readEditorLook();
const listeners = new Set<() => void>();

function tell(): void {
  for (const listener of [...listeners]) listener();
}

export const EditorLookStore = {
  get(): EditorLook {
    return current;
  },
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  },
};

/** Overlays the given fields, stores the whole look and tells this window's subscribers. */
export function setEditorLook(change: Partial<EditorLook>): void {
  current = Object.freeze({ ...current, ...change });
  try {
    localStorage.setItem(editorLookKey, JSON.stringify(current));
  } catch {
    // The look holds for this window.
  }
  tell();
}

// Another window wrote the key (or cleared the storage): read it again and tell everyone.
if (typeof window !== 'undefined') {
  window.addEventListener('storage', (event) => {
    if (event.key !== editorLookKey && event.key !== null) return;
    current = readEditorLook();
    tell();
  });
}

/** The device's editor look; the caller is drawn again on every change, another window's too. */
export function useEditorLook(): EditorLook {
  return useSyncExternalStore(EditorLookStore.subscribe, EditorLookStore.get, EditorLookStore.get);
}
