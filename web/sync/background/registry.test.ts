import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { __test as holder, setPlatform } from '../../platform/holder.ts';
import { liveUrl } from '../../platform/transport.ts';
import { pendingPrefix } from '../kept.ts';
import { readBody, sheetBody } from '../doc/sheetDoc.ts';
import { nodeConnector } from '../live/nodeConnector.ts';
import { TestLiveServer } from '../live/testing/testLiveServer.ts';
import type { LiveConnector, LiveHandlers, LiveSocket } from '../live/types.ts';
import type { SheetSession } from '../sheetSession/sheetSession.ts';
import type { User } from '../types.ts';
import { __test, allLiveConnected, liveConnector, onLiveConnected, openDoc, openLiveSheet } from './registry.ts';

const me: User = { id: 'u1', name: 'Ada', username: null, email: 'a@x', avatarUrl: null, avatarColor: '0' };
const sessions: SheetSession[] = [];

function memoryStorage(): Storage {
  const map = new Map<string, string>();
  return {
    get length() {
      return map.size;
    },
    key: (i) => [...map.keys()][i] ?? null,
    getItem: (k) => map.get(k) ?? null,
    setItem: (k, v) => void map.set(k, String(v)),
    removeItem: (k) => void map.delete(k),
    clear: () => map.clear(),
  };
}

/** A connector the test opens and closes by hand. */
function handConnector() {
  const sockets: Array<{ handlers: LiveHandlers }> = [];
  const connect: LiveConnector = (handlers) => {
    sockets.push({ handlers });
    return Promise.resolve<LiveSocket>({ send() {}, close() {} });
  };
  return { connect, sockets };
}

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  globalThis.localStorage = memoryStorage();
  __test.reset();
});
afterEach(async () => {
  for (const s of sessions.splice(0)) await s.close();
  holder.clear();
});

describe('live address and connector', () => {
  it.each([
    ['https://vorlin.example/api', 'wss://vorlin.example/api/sheets/abc/live'],
    ['http://127.0.0.1:8787/api', 'ws://127.0.0.1:8787/api/sheets/abc/live'],
  ])('%s', (apiBase, expected) => {
    setPlatform({ apiBase });
    expect(liveUrl('abc')).toBe(expected);
  });

  it('gives none outside the shell and opens no socket while the sheet waits to be created', async () => {
    setPlatform({ apiBase: 'https://x/api' });
    expect(liveConnector('s')).toBeNull();
    const opened: string[] = [];
    setPlatform({
      apiBase: 'https://x/api',
      connect: (url: string) => () => {
        opened.push(url);
        return new Promise(() => {});
      },
    });
    localStorage.setItem(`${pendingPrefix}u1`, JSON.stringify([{ id: 'new' }]));
    localStorage.setItem('vorlin.kept.me', JSON.stringify({ user: { id: 'u1' } }));
    const connector = liveConnector('new') as LiveConnector;
    await expect(connector({ onMessage() {}, onClose() {} })).rejects.toThrow();
    expect(opened).toEqual([]);
    localStorage.setItem(`${pendingPrefix}u1`, '[]');
    void connector({ onMessage() {}, onClose() {} });
    expect(opened).toEqual(['wss://x/api/sheets/new/live']);
  });
});

describe('registry', () => {
  it('openDoc follows the session opened last for a sheet', async () => {
    const first = openLiveSheet('d', me, { connect: null });
    const second = openLiveSheet('d', me, { connect: null });
    sessions.push(second);
    await first.close();
    expect(openDoc('d')).toBe(second.doc);
    await second.close();
    expect(openDoc('d')).toBeNull();
  });

  it("allLiveConnected follows every live session's status", async () => {
    const answers: boolean[] = [];
    onLiveConnected((answer) => answers.push(answer));
    expect(allLiveConnected()).toBe(true);
    const hand = handConnector();
    const session = openLiveSheet('l', me, { connect: hand.connect, backoff: () => 60_000 });
    await vi.waitFor(() => expect(hand.sockets).toHaveLength(1));
    await vi.waitFor(() => expect(answers.at(-1)).toBe(true));
    hand.sockets[0]!.handlers.onClose(1006);
    expect(allLiveConnected()).toBe(false);
    await session.close();
    expect(allLiveConnected()).toBe(true);
    expect(answers).toEqual([true, false, true]);
  });
});

describe('an edit refused for the sheet size', () => {
  it('drops the local state and reloads the sheet from the server', async () => {
    const server = await TestLiveServer.start({ lineLimit: 3 });
    try {
      sheetBody(server.doc('big')).insert(0, 'a\nb');
      const refused: string[] = [];
      let fresh: SheetSession | null = null;
      const options = {
        connect: nodeConnector(server.url('big'), () => 't'),
        onRefused: (reason: string) => refused.push(reason),
        onReload: (session: SheetSession) => (fresh = session),
      };
      const session = openLiveSheet('big', me, options);
      await vi.waitFor(() => expect(readBody(session.doc)).toBe('a\nb'));
      sheetBody(session.doc).insert(3, '\nc\nd\ne');
      await vi.waitFor(() => expect(fresh).not.toBeNull());
      sessions.push(fresh!);
      expect(refused).toEqual(['lines']);
      await fresh!.ready;
      await vi.waitFor(() => expect(readBody(fresh!.doc)).toBe('a\nb'));
      expect(openDoc('big')).toBe(fresh!.doc);
      // The next edit within the limit gets through.
      sheetBody(fresh!.doc).insert(3, '\nc');
      await vi.waitFor(() => expect(readBody(server.doc('big'))).toBe('a\nb\nc'));
    } finally {
      await server.stop();
    }
  });
});
