// The window's memory of recently closed sheets: each sheet's full state as one update, so
// a sheet opened again shows its content before its local copy has loaded.
import * as Y from 'yjs';
import type { SheetDoc } from './sheetDoc.ts';

export const snapshotLimit = 20;

// A Map keeps insertion order, which is the order of storing: the first key is the oldest.
const snapshots = new Map<string, Uint8Array>();

export function storeSnapshot(sheetId: string, doc: SheetDoc): void {
  snapshots.delete(sheetId);
  snapshots.set(sheetId, Y.encodeStateAsUpdate(doc));
  while (snapshots.size > snapshotLimit) {
    const oldest = snapshots.keys().next().value as string;
    snapshots.delete(oldest);
  }
}

export function getSnapshot(sheetId: string): Uint8Array | null {
  return snapshots.get(sheetId) ?? null;
}

export function hasSnapshot(sheetId: string): boolean {
  return snapshots.has(sheetId);
}

export function dropSnapshot(sheetId: string): void {
  snapshots.delete(sheetId);
}

export function clearSnapshots(): void {
  snapshots.clear();
}

/** Test-only internals. */
export const __test = {
  ids(): string[] {
    return [...snapshots.keys()];
  },
};
