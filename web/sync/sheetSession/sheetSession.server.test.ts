// A sheet session against the real local server when the server refuses an edit.
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { testServer, type TestServer } from '../../../server/src/test-helpers.ts';
import { newSheetDoc, readBody, sheetBody } from '../doc/sheetDoc.ts';
import { clearSnapshots } from '../doc/snapshots.ts';
import { LiveRoom } from '../live/liveRoom.ts';
import { nodeConnector } from '../live/nodeConnector.ts';
import { newPresenceStore } from '../live/presence.ts';
import { openSheetSession, type SheetSession, type SheetSessionOptions } from './sheetSession.ts';

let t: TestServer;
const sessions: SheetSession[] = [];
const rooms: LiveRoom[] = [];
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory();
  clearSnapshots();
  t = await testServer();
});
afterEach(async () => {
  for (const session of sessions.splice(0)) await session.close();
  for (const room of rooms.splice(0)) room.destroy();
  await t.server.close();
});

const liveUrl = (sheetId: string) => `${t.server.apiBase.replace(/^http/, 'ws')}/sheets/${sheetId}/live`;

/** What the server holds of the sheet, as a fresh reader syncs it. */
async function serverText(sheetId: string, token: string): Promise<string> {
  const doc = newSheetDoc();
  const awareness = newPresenceStore(doc);
  awareness.setLocalState(null);
  let synced = false;
  const room = new LiveRoom({
    doc,
    awareness,
    connect: nodeConnector(liveUrl(sheetId), () => token),
    onSynced: () => (synced = true),
  });
  rooms.push(room);
  await vi.waitFor(() => expect(synced).toBe(true));
  const text = readBody(doc);
  room.destroy();
  return text;
}

function open(sheetId: string, token: string, extra: Partial<SheetSessionOptions> = {}) {
  const seen = { refused: [] as string[], synced: 0 };
  const session = openSheetSession({
    sheetId,
    user: null,
    connect: nodeConnector(liveUrl(sheetId), () => token),
    backoff: () => 20,
    onRefused: (reason) => seen.refused.push(reason),
    onSynced: () => (seen.synced += 1),
    ...extra,
  });
  sessions.push(session);
  return { session, seen };
}

/** A sheet whose body is `lines` lines, written through a live room. */
async function sheetOfLines(sheetId: string, token: string, lines: number): Promise<string> {
  expect((await t.call('POST', '/sheets', { body: { id: sheetId }, token })).status).toBe(200);
  const text = Array.from({ length: lines }, (_, i) => `line ${i + 1}`).join('\n');
  const { session, seen } = open(sheetId, token);
  await vi.waitFor(() => expect(seen.synced).toBe(1));
  sheetBody(session.doc).insert(0, text);
  await vi.waitFor(async () => expect(await serverText(sheetId, token)).toBe(text), { timeout: 5000 });
  await session.close();
  clearSnapshots();
  globalThis.indexedDB = new IDBFactory();
  return text;
}

describe('an edit refused for the sheet’s size', () => {
  it('makes the session start over from the server, so later edits get through', async () => {
    const { token } = await t.user('big@example.org');
    const text = await sheetOfLines('big', token, 9_998);
    const { session, seen } = open('big', token);
    await vi.waitFor(() => expect(readBody(session.doc)).toBe(text));
    const refusedDoc = session.doc;
    sheetBody(session.doc).insert(0, 'a\nb\nc\nd\n');
    await vi.waitFor(() => expect(seen.refused).toEqual(['lines']));

    // Without anyone asking, the session is on a fresh document holding the server's text.
    expect(session.doc).not.toBe(refusedDoc);
    await session.ready;
    await vi.waitFor(() => expect(readBody(session.doc)).toBe(text));
    expect(session.room?.status).toBe('connected');

    // An edit within the limit reaches the server, and nothing of the refused one does.
    sheetBody(session.doc).insert(0, 'rent ');
    await vi.waitFor(async () => expect(await serverText('big', token)).toBe(`rent ${text}`), { timeout: 5000 });
    expect(seen.refused).toEqual(['lines']);

    // The device's copy was dropped with the refused state: opening it alone shows none of it.
    await session.close();
    clearSnapshots();
    const local = openSheetSession({ sheetId: 'big', user: null });
    sessions.push(local);
    await local.copyLoaded;
    expect(readBody(local.doc)).toBe(`rent ${text}`);
  });

  it('hands the fresh session to onReload, once per refusal', async () => {
    const { token } = await t.user('page@example.org');
    const text = await sheetOfLines('page', token, 10_000);
    const reloads: SheetSession[] = [];
    const { session, seen } = open('page', token, { onReload: (fresh) => reloads.push(fresh) });
    await vi.waitFor(() => expect(readBody(session.doc)).toBe(text));
    sheetBody(session.doc).insert(0, 'one more\n');
    await vi.waitFor(() => expect(reloads).toHaveLength(1));
    expect(reloads[0]).toBe(session);
    await vi.waitFor(() => expect(readBody(reloads[0]!.doc)).toBe(text));
    expect(seen.refused).toEqual(['lines']);
  });

  it('two windows of the sheet both start over and both keep storing on the device', async () => {
    const { token } = await t.user('two@example.org');
    const text = await sheetOfLines('two', token, 9_999);
    const a = open('two', token);
    const b = open('two', token);
    await vi.waitFor(() => expect([readBody(a.session.doc), readBody(b.session.doc)]).toEqual([text, text]));
    const before = [a.session.doc, b.session.doc];
    // The edit reaches the other window at once, so its room sends it too and is refused.
    sheetBody(a.session.doc).insert(0, 'x\ny\n');
    await vi.waitFor(() => expect([a.seen.refused.length > 0, b.seen.refused.length > 0]).toEqual([true, true]));
    await vi.waitFor(
      () => {
        expect([a.session.doc === before[0], b.session.doc === before[1]]).toEqual([false, false]);
        expect([readBody(a.session.doc), readBody(b.session.doc)]).toEqual([text, text]);
        expect([a.session.room?.synced, b.session.room?.synced]).toEqual([true, true]);
      },
      { timeout: 5000 },
    );
    // No round after round of refusals: the windows don't hand the refused state back.
    const counts = [a.seen.refused.length, b.seen.refused.length];
    await wait(300);
    expect([a.seen.refused.length, b.seen.refused.length]).toEqual(counts);
    expect([readBody(a.session.doc), readBody(b.session.doc)]).toEqual([text, text]);

    sheetBody(b.session.doc).insert(0, 'rent ');
    await vi.waitFor(() => expect(readBody(a.session.doc)).toBe(`rent ${text}`));
    await vi.waitFor(async () => expect(await serverText('two', token)).toBe(`rent ${text}`), { timeout: 5000 });
    expect([a.session.persistent, b.session.persistent]).toEqual([true, true]);
    await a.session.close();
    await b.session.close();
    clearSnapshots();
    const local = openSheetSession({ sheetId: 'two', user: null });
    sessions.push(local);
    await local.copyLoaded;
    expect(readBody(local.doc)).toBe(`rent ${text}`);
  });

  it('a viewer’s refused edit keeps the session as it is', async () => {
    const owner = await t.user('owner@example.org');
    const viewer = await t.user('viewer@example.org');
    await t.call('POST', '/sheets', { body: { id: 'ro' }, token: owner.token });
    const link = (await t.call('POST', '/sheets/ro/links', { body: { role: 'viewer' }, token: owner.token })).body;
    await t.call('POST', `/links/${link.token}/join`, { token: viewer.token });
    const reloads: SheetSession[] = [];
    const { session, seen } = open('ro', viewer.token, { onReload: (fresh) => reloads.push(fresh) });
    await vi.waitFor(() => expect(seen.synced).toBe(1));
    const doc = session.doc;
    // Edits made before the role is known go out and are refused as the viewer's.
    sheetBody(doc).insert(0, 'mine');
    await t.control('POST', '/__test/live/close', { sheetId: 'ro', code: 4000 });
    await vi.waitFor(() => expect(seen.refused).toContain('viewer'), { timeout: 3000 });
    await wait(100);
    expect([session.doc === doc, reloads.length]).toEqual([true, 0]);
  });
});
