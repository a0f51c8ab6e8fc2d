import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { compactAt, deleteLocalCopy, localCopyName, openLocalCopy, openTimeout } from './localCopy.ts';
import { newSheetDoc, readBody, readTitle, sheetBody, writeTitle } from './sheetDoc.ts';
import { getSnapshot, storeSnapshot } from './snapshots.ts';

const quiet = () => vi.spyOn(console, 'warn').mockImplementation(() => {});
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function records(sheetId: string): Promise<unknown[]> {
  const db = await new Promise<IDBDatabase>((resolve, reject) => {
    const request = indexedDB.open(localCopyName(sheetId));
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  const all = await new Promise<unknown[]>((resolve) => {
    const request = db.transaction('updates').objectStore('updates').getAll();
    request.onsuccess = () => resolve(request.result);
  });
  db.close();
  return all;
}

async function putRaw(sheetId: string, value: unknown): Promise<void> {
  const db = await new Promise<IDBDatabase>((resolve) => {
    const request = indexedDB.open(localCopyName(sheetId));
    request.onupgradeneeded = () => {
      request.result.createObjectStore('updates', { autoIncrement: true });
      request.result.createObjectStore('custom');
    };
    request.onsuccess = () => resolve(request.result);
  });
  await new Promise<void>((resolve) => {
    const tx = db.transaction('updates', 'readwrite');
    tx.objectStore('updates').add(value);
    tx.oncomplete = () => resolve();
  });
  db.close();
}

describe('local copy', () => {
  beforeEach(() => {
    globalThis.indexedDB = new IDBFactory();
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.useRealTimers();
  });

  it('keeps every update and loads them into a later document', async () => {
    const first = newSheetDoc();
    const copy = openLocalCopy('s1', first);
    await copy.ready;
    sheetBody(first).insert(0, '1 + 1\n');
    writeTitle(first, 'Sums');
    await wait(20);
    copy.destroy();

    const second = newSheetDoc();
    const again = openLocalCopy('s1', second);
    await again.ready;
    expect(readBody(second)).toBe('1 + 1\n');
    expect(readTitle(second)).toBe('Sums');
    again.destroy();
  });

  it('appends what the document held before it opened', async () => {
    const doc = newSheetDoc();
    writeTitle(doc, 'From the snapshot');
    const copy = openLocalCopy('s2', doc);
    await copy.ready;
    copy.destroy();
    const later = newSheetDoc();
    const next = openLocalCopy('s2', later);
    await next.ready;
    expect(readTitle(later)).toBe('From the snapshot');
    next.destroy();
  });

  it('does not write back what it loaded itself', async () => {
    const doc = newSheetDoc();
    const copy = openLocalCopy('s3', doc);
    await copy.ready;
    sheetBody(doc).insert(0, 'a');
    await wait(20);
    copy.destroy();
    const count = (await records('s3')).length;
    const reopened = openLocalCopy('s3', newSheetDoc());
    await reopened.ready;
    await wait(20);
    reopened.destroy();
    // Only the one full-state record of the opening is added.
    expect((await records('s3')).length).toBe(count + 1);
  });

  it('skips a damaged record and loads the rest', async () => {
    quiet();
    const source = newSheetDoc();
    sheetBody(source).insert(0, 'rent 800 EUR');
    await putRaw('s4', Y.encodeStateAsUpdate(source));
    await putRaw('s4', new Uint8Array([0xff, 0xff, 0xff, 0x01, 0x02]));
    await putRaw('s4', 'not bytes');
    const doc = newSheetDoc();
    const copy = openLocalCopy('s4', doc);
    await copy.ready;
    expect(readBody(doc)).toBe('rent 800 EUR');
    copy.destroy();
  });

  it('compacts a second after the table reaches the limit', async () => {
    const doc = newSheetDoc();
    const copy = openLocalCopy('s5', doc);
    await copy.ready;
    for (let i = 0; i < compactAt; i++) sheetBody(doc).insert(0, 'x');
    await vi.waitFor(async () => expect((await records('s5')).length).toBeGreaterThanOrEqual(compactAt), {
      timeout: 5000,
    });
    await vi.waitFor(async () => expect((await records('s5')).length).toBe(1), { timeout: 3000 });
    const later = newSheetDoc();
    copy.destroy();
    const next = openLocalCopy('s5', later);
    await next.ready;
    expect(readBody(later)).toBe('x'.repeat(compactAt));
    next.destroy();
  });

  it('a copy destroyed before loading applies nothing and never reports ready', async () => {
    const source = newSheetDoc();
    sheetBody(source).insert(0, 'kept');
    await putRaw('s6', Y.encodeStateAsUpdate(source));
    const doc = newSheetDoc();
    const copy = openLocalCopy('s6', doc);
    let reported = false;
    copy.ready.then(
      () => (reported = true),
      () => (reported = true),
    );
    copy.destroy();
    await wait(50);
    expect(reported).toBe(false);
    expect(readBody(doc)).toBe('');
  });

  it('fails ready when the database cannot open instead of waiting for ever', async () => {
    const factory = globalThis.indexedDB;
    // An opening that never answers, as when another connection blocks it.
    globalThis.indexedDB = { open: () => ({}) as IDBOpenDBRequest } as unknown as IDBFactory;
    vi.useFakeTimers();
    const copy = openLocalCopy('s7', newSheetDoc());
    const outcome = copy.ready.then(
      () => 'ready',
      (error: Error) => error.message,
    );
    await vi.advanceTimersByTimeAsync(openTimeout + 10);
    expect(await outcome).toBe('local copy did not open in time');
    globalThis.indexedDB = factory;
  });

  it('fails ready when there is no storage at all', async () => {
    const factory = globalThis.indexedDB;
    // @ts-expect-error the storage is missing in this window
    delete globalThis.indexedDB;
    const copy = openLocalCopy('s8', newSheetDoc());
    await expect(copy.ready).rejects.toThrow();
    globalThis.indexedDB = factory;
  });

  it('deleting drops the snapshot and completes while another copy is open', async () => {
    const doc = newSheetDoc();
    sheetBody(doc).insert(0, 'gone');
    storeSnapshot('s9', doc);
    const copy = openLocalCopy('s9', doc);
    await copy.ready;
    await deleteLocalCopy('s9');
    expect(getSnapshot('s9')).toBeNull();
    // The open copy gave up its connection; a fresh opening finds nothing.
    sheetBody(doc).insert(0, 'after ');
    const fresh = newSheetDoc();
    const next = openLocalCopy('s9', fresh);
    await next.ready;
    expect(readBody(fresh)).toBe('');
    next.destroy();
    copy.destroy();
  });
});
