import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import type { LocalCopy } from '../doc/localCopy.ts';
import { newSheetDoc, readBody, sheetBody, writeTitle } from '../doc/sheetDoc.ts';
import { clearSnapshots, getSnapshot, storeSnapshot } from '../doc/snapshots.ts';
import type { LiveConnector } from '../live/types.ts';
import type { User } from '../types.ts';
import { openSheetSession, presenceUser, presentPeople, setPresence, type SheetSession } from './sheetSession.ts';
import { tabChannelName } from './tabSync.ts';

const sessions: SheetSession[] = [];
const channels: BroadcastChannel[] = [];
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function user(id: string, avatarColor: string | null = '1'): User {
  return { id, name: `Name ${id}`, username: null, email: `${id}@x`, avatarUrl: null, avatarColor };
}

function open(options: Parameters<typeof openSheetSession>[0]): SheetSession {
  const session = openSheetSession(options);
  sessions.push(session);
  return session;
}

/** A local copy the test settles by hand. */
function manualCopy() {
  let settle: { resolve(): void; reject(e: Error): void } = { resolve() {}, reject() {} };
  const destroyed: boolean[] = [];
  const openCopy = (): LocalCopy => {
    const ready = new Promise<void>((resolve, reject) => (settle = { resolve, reject }));
    return { ready, destroy: () => destroyed.push(true) };
  };
  return { openCopy, resolve: () => settle.resolve(), reject: (e: Error) => settle.reject(e), destroyed };
}

/** A connector that records its calls and never opens. */
function countingConnector() {
  const calls: number[] = [];
  const connect: LiveConnector = () => {
    calls.push(1);
    return new Promise(() => {});
  };
  return { connect, calls };
}

/** Listens on a sheet's window channel the way another window would. */
function listen(sheetId: string): Array<{ t: string }> {
  const seen: Array<{ t: string }> = [];
  const channel = new BroadcastChannel(tabChannelName(sheetId));
  channel.onmessage = (event) => seen.push(event.data as { t: string });
  channels.push(channel);
  return seen;
}

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  clearSnapshots();
});
afterEach(async () => {
  for (const s of sessions.splice(0)) await s.close();
  for (const c of channels.splice(0)) c.close();
  vi.restoreAllMocks();
});

describe('opening and closing', () => {
  it('a cached snapshot makes the content ready at once; the room waits for the local copy', async () => {
    const cached = newSheetDoc();
    sheetBody(cached).insert(0, 'cached');
    storeSnapshot('a', cached);
    const copy = manualCopy();
    const { connect, calls } = countingConnector();
    const session = open({ sheetId: 'a', openCopy: copy.openCopy, connect });
    expect(session.readyNow).toBe(true);
    expect(readBody(session.doc)).toBe('cached');
    await session.ready;
    expect(session.room).toBeNull();
    copy.resolve();
    await session.copyLoaded;
    await wait(0);
    expect(session.room).not.toBeNull();
    expect(calls).toHaveLength(1);
  });

  it('closed before its copy loaded: no snapshot is stored and no room is ever made', async () => {
    const copy = manualCopy();
    const { connect, calls } = countingConnector();
    const session = open({ sheetId: 'b', openCopy: copy.openCopy, connect });
    expect(session.readyNow).toBe(false);
    sheetBody(session.doc).insert(0, 'typed');
    await session.close();
    copy.resolve();
    await wait(10);
    expect(getSnapshot('b')).toBeNull();
    expect(session.room).toBeNull();
    expect(calls).toHaveLength(0);
    expect(copy.destroyed).toHaveLength(1);
  });

  it('a local copy that fails does not hold the session: ready, room and snapshot still come', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const copy = manualCopy();
    const { connect } = countingConnector();
    const session = open({ sheetId: 'c', openCopy: copy.openCopy, connect });
    copy.reject(new Error('blocked'));
    await session.ready;
    await wait(0);
    expect(session.persistent).toBe(false);
    expect(session.room).not.toBeNull();
    sheetBody(session.doc).insert(0, 'kept in memory');
    await session.close();
    expect(getSnapshot('c')).not.toBeNull();
  });

  it('content typed in one session is in the next one from the device', async () => {
    const first = open({ sheetId: 'd' });
    await first.ready;
    writeTitle(first.doc, 'Groceries');
    sheetBody(first.doc).insert(0, 'milk 2 EUR');
    await wait(20);
    await first.close();
    clearSnapshots();
    const second = open({ sheetId: 'd' });
    await second.ready;
    expect(readBody(second.doc)).toBe('milk 2 EUR');
  });
});

describe('presence', () => {
  it('sets the palette colours and keeps the other fields', () => {
    const session = open({ sheetId: 'p', user: presenceUser(user('u1', '-1')), openCopy: manualCopy().openCopy });
    session.awareness.setLocalStateField('cursor', { anchor: null, head: null });
    setPresence(session.awareness, presenceUser(user('u1', '3')));
    expect(session.awareness.getLocalState()).toEqual({
      user: {
        id: 'u1',
        name: 'Name u1',
        username: null,
        avatarColor: 3,
        avatarUrl: null,
        color: '#7a55c4',
        colorLight: '#7a55c433',
      },
      cursor: { anchor: null, head: null },
    });
  });

  it('lists other people once each, never the user', () => {
    const doc = newSheetDoc();
    const store = open({ sheetId: 'q', user: presenceUser(user('me')), openCopy: manualCopy().openCopy }).awareness;
    const states = store.getStates();
    states.set(11, { user: { id: 'me', name: 'Me again' } });
    states.set(12, { user: { id: 'ann', name: 'Ann' } });
    states.set(13, { user: { id: 'bob', name: 'Bob' } });
    states.set(14, { user: { id: 'ann', name: 'Ann, second window' } });
    states.set(15, { user: { id: '', name: 'nobody' } });
    states.set(16, {});
    expect(presentPeople(store).map((p) => p.name)).toEqual(['Ann', 'Bob']);
    doc.destroy();
  });
});

describe('window sync', () => {
  it("a new session gets another session's content and presence before any server sync", async () => {
    const a = open({ sheetId: 'w', user: presenceUser(user('me')) });
    await a.ready;
    sheetBody(a.doc).insert(0, 'from window A');
    const b = open({ sheetId: 'w', user: presenceUser(user('me')), openCopy: manualCopy().openCopy });
    await vi.waitFor(() => expect(readBody(b.doc)).toBe('from window A'));
    await vi.waitFor(() => expect(b.awareness.getStates().has(a.doc.clientID)).toBe(true));
    expect(presentPeople(b.awareness)).toEqual([]);
  });

  it('edits cross once and are never posted back', async () => {
    const a = open({ sheetId: 'e', openCopy: manualCopy().openCopy });
    const b = open({ sheetId: 'e', openCopy: manualCopy().openCopy });
    await wait(30);
    const seen = listen('e');
    sheetBody(a.doc).insert(0, 'x');
    await vi.waitFor(() => expect(readBody(b.doc)).toBe('x'));
    await wait(50);
    expect(seen.filter((m) => m.t === 'update')).toHaveLength(1);
  });

  it('a session without a user posts no presence but its removal on close', async () => {
    const seen = listen('n');
    const session = open({ sheetId: 'n', openCopy: manualCopy().openCopy });
    await wait(30);
    sheetBody(session.doc).insert(0, 'x');
    await session.close();
    await wait(30);
    const presence = seen.filter((m) => m.t === 'awareness') as Array<{ t: string; update: Uint8Array }>;
    expect(presence).toHaveLength(1);
    expect(new TextDecoder().decode(presence[0]!.update).endsWith('null')).toBe(true);
  });

  it('a damaged message is skipped and sync goes on', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const session = open({ sheetId: 'g', openCopy: manualCopy().openCopy });
    const channel = new BroadcastChannel(tabChannelName('g'));
    channels.push(channel);
    channel.postMessage({ t: 'update', update: new Uint8Array([9, 9, 9]) });
    channel.postMessage({ t: 'awareness', update: new Uint8Array([1]) });
    const other = newSheetDoc();
    sheetBody(other).insert(0, 'still here');
    channel.postMessage({ t: 'update', update: Y.encodeStateAsUpdate(other) });
    await vi.waitFor(() => expect(readBody(session.doc)).toBe('still here'));
  });
});
