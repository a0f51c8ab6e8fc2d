// The sheet's local copy: one IndexedDB database per sheet ("vorlin-sheet-" + id) whose
// table "updates" holds the document's updates under increasing keys, in the layout that
// y-indexeddb uses (an auto-incremented "updates" store beside an empty "custom" store),
// so the bytes stay readable by any Yjs tool. A database that cannot open (blocked,
// refused, or a store missing) fails ready after a few seconds; the session then carries
// on without persistence instead of waiting for ever.
import * as Y from 'yjs';
import { dropSnapshot } from './snapshots.ts';
import { onSheetUpdate, type SheetDoc } from './sheetDoc.ts';

export interface LocalCopy {
  /** Completes once the stored records are in the document; fails when the copy can't open. */
  readonly ready: Promise<void>;
  destroy(): void;
}

/** Table size from which a compaction is due. */
export const compactAt = 500;
/** Quiet time after the last append before a due compaction runs. */
export const compactDelay = 1_000;
/** How long an opening may take before the copy gives up. */
export const openTimeout = 3_000;

const updatesStore = 'updates';
const customStore = 'custom';

export function localCopyName(sheetId: string): string {
  return `vorlin-sheet-${sheetId}`;
}

function requestDone<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('indexedDB request failed'));
  });
}

function openDatabase(name: string): { done: Promise<IDBDatabase>; late: (use: (db: IDBDatabase) => void) => void } {
  let lateUse: ((db: IDBDatabase) => void) | null = null;
  let settled = false;
  const done = new Promise<IDBDatabase>((resolve, reject) => {
    const request = indexedDB.open(name);
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(updatesStore)) db.createObjectStore(updatesStore, { autoIncrement: true });
      if (!db.objectStoreNames.contains(customStore)) db.createObjectStore(customStore);
    };
    request.onsuccess = () => {
      if (settled) {
        lateUse?.(request.result);
        return;
      }
      settled = true;
      resolve(request.result);
    };
    request.onerror = () => {
      settled = true;
      reject(request.error ?? new Error('indexedDB open failed'));
    };
  });
  return {
    done,
    late(use) {
      settled = true;
      lateUse = use;
    },
  };
}

/** Opens a local database, failing when it hasn't opened within `openTimeout`. */
async function openWithin(name: string): Promise<IDBDatabase> {
  const opening = openDatabase(name);
  let timer: ReturnType<typeof setTimeout> | null = null;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      // A database that opens after all is closed at once: nobody is waiting for it.
      opening.late((late) => late.close());
      reject(new Error('local copy did not open in time'));
    }, openTimeout);
  });
  try {
    return await Promise.race([opening.done, timeout]);
  } finally {
    if (timer !== null) clearTimeout(timer);
  }
}

interface StoredRecords {
  keys: number[];
  values: unknown[];
}

function readRecords(db: IDBDatabase, after: number | null): Promise<StoredRecords> {
  const tx = db.transaction(updatesStore, 'readonly');
  const store = tx.objectStore(updatesStore);
  const range = after === null ? undefined : IDBKeyRange.lowerBound(after, true);
  return Promise.all([requestDone(store.getAllKeys(range)), requestDone(store.getAll(range))]).then(
    ([keys, values]) => ({ keys: keys as number[], values }),
  );
}

function appendRecord(db: IDBDatabase, update: Uint8Array): Promise<number> {
  const tx = db.transaction(updatesStore, 'readwrite');
  return requestDone(tx.objectStore(updatesStore).add(update)).then((key) => key as number);
}

/** Applies stored records one by one, so a damaged record costs only itself. */
function applyRecords(doc: SheetDoc, values: unknown[], origin: unknown): void {
  if (values.length === 0) return;
  doc.transact(() => {
    for (const value of values) {
      if (!(value instanceof Uint8Array)) {
        console.warn('local copy: skipped a record that is not an update');
        continue;
      }
      try {
        Y.applyUpdate(doc, value, origin);
      } catch (error) {
        console.warn('local copy: skipped a damaged record', error);
      }
    }
  }, origin);
}

export function openLocalCopy(sheetId: string, doc: SheetDoc): LocalCopy {
  let db: IDBDatabase | null = null;
  let destroyed = false;
  let unsubscribe: (() => void) | null = null;
  let compactTimer: ReturnType<typeof setTimeout> | null = null;
  let lastKey: number | null = null;
  let count = 0;
  let compacting = false;
  const copy = { ready: null as unknown as Promise<void>, destroy };

  const close = (): void => {
    unsubscribe?.();
    unsubscribe = null;
    if (compactTimer !== null) clearTimeout(compactTimer);
    compactTimer = null;
    db?.close();
    db = null;
  };

  const compact = async (): Promise<void> => {
    compactTimer = null;
    const open = db;
    if (!open || compacting) return;
    compacting = true;
    try {
      const fresh = await readRecords(open, lastKey);
      if (db !== open) return;
      applyRecords(doc, fresh.values, copy);
      const key = await appendRecord(open, Y.encodeStateAsUpdate(doc));
      const tx = open.transaction(updatesStore, 'readwrite');
      await requestDone(tx.objectStore(updatesStore).delete(IDBKeyRange.upperBound(key, true)));
      lastKey = key;
      count = 1;
    } catch (error) {
      console.warn('local copy: compaction failed', error);
    } finally {
      compacting = false;
    }
  };

  const append = (update: Uint8Array): void => {
    const open = db;
    if (!open) return;
    appendRecord(open, update).then(
      () => {
        count += 1;
        if (count >= compactAt && db === open) {
          if (compactTimer !== null) clearTimeout(compactTimer);
          compactTimer = setTimeout(() => void compact(), compactDelay);
        }
      },
      (error) => console.warn('local copy: append failed', error),
    );
  };

  const load = async (): Promise<void> => {
    const open = await openWithin(localCopyName(sheetId));
    if (destroyed) {
      open.close();
      return new Promise<void>(() => {});
    }
    // Another window deleting the sheet's database asks us to let go of it.
    open.onversionchange = () => {
      if (db === open) close();
      else open.close();
    };
    db = open;
    unsubscribe = onSheetUpdate(doc, (update, origin) => {
      if (origin !== copy) append(update);
    });
    const stored = await readRecords(open, null);
    if (destroyed || db !== open) return new Promise<void>(() => {});
    const fullKey = await appendRecord(open, Y.encodeStateAsUpdate(doc));
    if (destroyed || db !== open) return new Promise<void>(() => {});
    applyRecords(doc, stored.values, copy);
    lastKey = fullKey;
    count = stored.keys.length + 1;
    if (count >= compactAt) compactTimer = setTimeout(() => void compact(), compactDelay);
  };

  function destroy(): void {
    if (destroyed) return;
    destroyed = true;
    close();
  }

  copy.ready = load().catch((error: unknown) => {
    close();
    // A destroyed copy reports nothing, not even its failure.
    if (destroyed) return new Promise<void>(() => {});
    throw error instanceof Error ? error : new Error(String(error));
  });
  return copy;
}

export function deleteLocalCopy(sheetId: string): Promise<void> {
  dropSnapshot(sheetId);
  return new Promise((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.deleteDatabase(localCopyName(sheetId));
    } catch (error) {
      reject(error instanceof Error ? error : new Error('indexedDB delete failed'));
      return;
    }
    request.onsuccess = () => resolve();
    // Blocked by a connection still open: the storage finishes once it closes.
    request.onblocked = () => resolve();
    request.onerror = () => reject(request.error ?? new Error('indexedDB delete failed'));
  });
}

/**
 * Empties a sheet's local copy in place: every stored record goes, the database stays.
 * Unlike a deletion this leaves other windows' open copies of the sheet working, so they
 * keep storing what their users write. Fails when the database can't be opened or cleared.
 */
export async function clearLocalCopy(sheetId: string): Promise<void> {
  dropSnapshot(sheetId);
  const db = await openWithin(localCopyName(sheetId));
  try {
    const tx = db.transaction(updatesStore, 'readwrite');
    tx.objectStore(updatesStore).clear();
    await new Promise<void>((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error ?? new Error('indexedDB clear failed'));
      tx.onabort = () => reject(tx.error ?? new Error('indexedDB clear failed'));
    });
  } finally {
    db.close();
  }
}
