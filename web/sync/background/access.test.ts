import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import type { LocalCopy } from '../doc/localCopy.ts';
import { newSheetDoc, readRates, sheetBody, sheetRates, type SheetDoc } from '../doc/sheetDoc.ts';
import { clearSnapshots, getSnapshot, storeSnapshot } from '../doc/snapshots.ts';
import { nodeConnector } from '../live/nodeConnector.ts';
import { decodeFrame } from '../live/protocol.ts';
import { TestLiveServer } from '../live/testing/testLiveServer.ts';
import type { LiveConnector } from '../live/types.ts';
import type { SheetListItem } from '../types.ts';
import { createSheetAccess, sheetsToWarm, syncWait, settleTime } from './access.ts';

/** Local copies kept in memory: one update list per sheet, loaded at once. */
function memoryCopies() {
  const stored = new Map<string, Uint8Array[]>();
  const failing = new Set<string>();
  const openCopy = (sheetId: string, doc: SheetDoc): LocalCopy => {
    if (failing.has(sheetId)) throw new Error('cannot open');
    const list = stored.get(sheetId) ?? [];
    stored.set(sheetId, list);
    const origin = {};
    for (const update of list) Y.applyUpdate(doc, update, origin);
    const onUpdate = (update: Uint8Array, from: unknown) => from !== origin && list.push(update);
    doc.on('update', onUpdate);
    return { ready: Promise.resolve(), destroy: () => doc.off('update', onUpdate) };
  };
  const put = (sheetId: string, text: string) => {
    const doc = newSheetDoc();
    sheetBody(doc).insert(0, text);
    stored.set(sheetId, [Y.encodeStateAsUpdate(doc)]);
  };
  return { openCopy, put, failing };
}

/** A connector that never opens, counting its calls per sheet. */
function unreachable() {
  const calls: string[] = [];
  const connect =
    (sheetId: string): LiveConnector =>
    () => {
      calls.push(sheetId);
      return new Promise(() => {});
    };
  return { connect, calls };
}

beforeEach(() => clearSnapshots());

describe('reads', () => {
  afterEach(() => vi.useRealTimers());

  it('takes local text without the network; an empty sheet with no lines too', async () => {
    const copies = memoryCopies();
    const net = unreachable();
    const access = createSheetAccess({ connect: net.connect, openCopy: copies.openCopy });
    copies.put('local', 'rent 800');
    expect((await access.readSheet('local')).text).toBe('rent 800');
    expect(await access.readSheet('empty', { lines: 0 })).toEqual({
      title: '',
      text: '',
      currency: null,
      rates: {},
      units: null,
    });
    expect(net.calls).toEqual([]);
  });

  it('at most two server reads at a time, each giving the device content after the sync wait', async () => {
    vi.useFakeTimers();
    const copies = memoryCopies();
    copies.put('s3', 'device text');
    const net = unreachable();
    const access = createSheetAccess({ connect: net.connect, openCopy: copies.openCopy });
    const reads = ['s1', 's2', 's3'].map((id) => access.readSheet(id, { editedHere: false }));
    let third: string | null = null;
    void reads[2]!.then((c) => (third = c.text));
    await vi.advanceTimersByTimeAsync(10);
    expect(net.calls).toEqual(['s1', 's2']);
    await vi.advanceTimersByTimeAsync(syncWait + settleTime - 20);
    expect(net.calls).toEqual(['s1', 's2']);
    await vi.advanceTimersByTimeAsync(20);
    expect(net.calls).toEqual(['s1', 's2', 's3']);
    await vi.advanceTimersByTimeAsync(syncWait + settleTime + 10);
    expect(third).toBe('device text');
    await Promise.all(reads);
  });

  it('an empty local copy of a sheet with lines is read from the server', async () => {
    const server = await TestLiveServer.start();
    try {
      sheetBody(server.doc('r')).insert(0, 'from the server');
      const copies = memoryCopies();
      const access = createSheetAccess({
        connect: (id) => nodeConnector(server.url(id), () => 't'),
        openCopy: copies.openCopy,
      });
      const content = await access.readSheet('r', { lines: 3 });
      expect(content.text).toBe('from the server');
      // The read left the server's content on the device for next time.
      expect((await access.readSheet('r', { lines: 3 })).text).toBe('from the server');
      expect(server.connections).toHaveLength(1);
    } finally {
      await server.stop();
    }
  });
});

describe('writes', () => {
  it('land on the server as one update', async () => {
    const server = await TestLiveServer.start();
    try {
      const copies = memoryCopies();
      const access = createSheetAccess({
        connect: (id) => nodeConnector(server.url(id), () => 't'),
        openCopy: copies.openCopy,
      });
      await access.writeSheet('w', 'Copy of Trip', 'taxi 20 EUR\nhotel 90 EUR', {
        currency: 'EUR',
        units: 'imperial',
        rates: { 'USD/EUR': 0.9, GBP: 1.2 },
      });
      const doc = server.doc('w');
      expect(doc.getText('body').toString()).toBe('taxi 20 EUR\nhotel 90 EUR');
      expect(doc.getMap('meta').toJSON()).toEqual({ title: 'Copy of Trip', currency: 'EUR', units: 'imperial' });
      expect(readRates(doc as SheetDoc)).toEqual({ 'USD/EUR': 0.9 });
      expect(sheetRates(doc as SheetDoc).get('GBP/')).toBe(1.2);
      const frames = server.connections[0]!.received.filter((f): f is Uint8Array => typeof f !== 'string').map(
        (f) => decodeFrame(f)?.kind,
      );
      expect(frames.filter((k) => k === 'update')).toHaveLength(1);
    } finally {
      await server.stop();
    }
  });
});

describe('warming', () => {
  it('skips cached sheets, survives a failing one and caches the rest', async () => {
    const copies = memoryCopies();
    copies.put('one', '1');
    copies.put('three', '3');
    copies.failing.add('two');
    const cached = newSheetDoc();
    sheetBody(cached).insert(0, 'cached');
    storeSnapshot('zero', cached);
    const before = getSnapshot('zero');
    const access = createSheetAccess({ connect: unreachable().connect, openCopy: copies.openCopy });
    await access.warmSheets(['zero', 'one', 'two', 'three']);
    expect(getSnapshot('zero')).toBe(before);
    expect(getSnapshot('one')).not.toBeNull();
    expect(getSnapshot('two')).toBeNull();
    expect(getSnapshot('three')).not.toBeNull();
  });

  it('picks the first eight unlocked sheets', () => {
    const sheets = Array.from({ length: 10 }, (_, i) => ({ id: `s${i}`, locked: i === 1 }) as SheetListItem);
    expect(sheetsToWarm(sheets)).toEqual(['s0', 's2', 's3', 's4', 's5', 's6', 's7', 's8']);
    expect(sheetsToWarm(undefined)).toEqual([]);
  });
});
