import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { newSheetDoc, sheetBody } from '../doc/sheetDoc.ts';
import { decodeFrame, encodeStep1, encodeStep2, encodeText } from './protocol.ts';
import { LiveRoom, liveBackoff, type LiveRoomOptions } from './liveRoom.ts';
import { Awareness, applyAwarenessUpdate, encodeAwarenessUpdate } from 'y-protocols/awareness';
import { encodePresence } from './protocol.ts';
import { newPresenceStore } from './presence.ts';
import { SocketRefused, type LiveFrame, type LiveHandlers, type LiveSocket } from './types.ts';

/** A connector whose openings the test settles by hand. */
function scriptedConnector() {
  const openings: Array<{
    handlers: LiveHandlers;
    sent: LiveFrame[];
    closed: boolean;
    accept(): void;
    refuse(error: unknown): void;
  }> = [];
  const connect = (handlers: LiveHandlers) =>
    new Promise<LiveSocket>((resolve, reject) => {
      const opening = {
        handlers,
        sent: [] as LiveFrame[],
        closed: false,
        accept: () =>
          resolve({
            send: (frame) => opening.sent.push(frame),
            close: () => {
              opening.closed = true;
            },
          }),
        refuse: (error: unknown) => reject(error),
      };
      openings.push(opening);
    });
  return { connect, openings };
}

function makeRoom(extra: Partial<LiveRoomOptions> = {}) {
  const doc = newSheetDoc();
  const awareness = newPresenceStore(doc);
  awareness.setLocalState(null);
  const scripted = scriptedConnector();
  const events: string[] = [];
  const attempts: number[] = [];
  const room = new LiveRoom({
    doc,
    awareness,
    connect: scripted.connect,
    backoff: (attempt) => {
      attempts.push(attempt);
      return 1000;
    },
    onStatus: (s) => events.push(`status:${s}`),
    onSynced: () => events.push('synced'),
    onGone: (r) => events.push(`gone:${r}`),
    onRole: (r) => events.push(`role:${r}`),
    onRefused: (r) => events.push(`refused:${r}`),
    ...extra,
  });
  return { room, doc, awareness, events, attempts, openings: scripted.openings };
}

describe('liveBackoff', () => {
  it.each([
    [0, 1000],
    [1, 2000],
    [2, 4000],
    [3, 8000],
    [4, 16000],
    [5, 30000],
    [60, 30000],
    [5000, 30000],
  ])('attempt %i stays within a quarter of %i ms', (attempt, base) => {
    expect(liveBackoff(attempt, () => 0)).toBe(base * 0.75);
    expect(liveBackoff(attempt, () => 0.5)).toBe(base);
    expect(liveBackoff(attempt, () => 0.999999)).toBeLessThan(base * 1.25);
  });
});

describe('LiveRoom with a scripted connector', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    [4401, 'gone:signed_out', null],
    [4403, 'gone:removed', null],
    [4410, 'gone:trashed', null],
    [4429, null, 5],
    [1009, null, 5],
    [1006, null, 0],
    [1000, null, 0],
    [4000, null, 0],
  ])('close %i: %s, retry at attempt %s', async (code, gone, attempt) => {
    const { events, attempts, openings } = makeRoom();
    openings[0]!.accept();
    await vi.advanceTimersByTimeAsync(0);
    openings[0]!.handlers.onClose(code);
    expect(events.at(-1)).toBe(gone ?? 'status:offline');
    expect(attempts).toEqual(attempt === null ? [] : [attempt]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(openings).toHaveLength(gone ? 1 : 2);
  });

  it.each([
    [new SocketRefused(401), 'gone:signed_out'],
    [new SocketRefused(403), 'gone:removed'],
    [new SocketRefused(410), 'gone:trashed'],
    [new SocketRefused(404), null],
    [new SocketRefused(429), null],
    [new Error('connection reset'), null],
  ])('opening refused with %s', async (error, gone) => {
    const { events, attempts, openings } = makeRoom();
    openings[0]!.refuse(error);
    await vi.advanceTimersByTimeAsync(0);
    expect(events).toEqual(gone ? ['status:offline', gone] : ['status:offline']);
    expect(attempts).toEqual(gone ? [] : [0]);
  });

  it('raises the attempt on closes before a sync and resets it with the first step 2', async () => {
    const { doc, attempts, openings, events } = makeRoom();
    for (let i = 0; i < 6; i++) {
      openings[i]!.accept();
      await vi.advanceTimersByTimeAsync(0);
      openings[i]!.handlers.onClose(1006);
      await vi.advanceTimersByTimeAsync(1000);
    }
    expect(attempts).toEqual([0, 1, 2, 3, 4, 5]);
    const last = openings[6]!;
    last.accept();
    await vi.advanceTimersByTimeAsync(0);
    const step2 = encodeStep2(Y.encodeStateAsUpdate(newSheetDoc()));
    last.handlers.onMessage(step2);
    last.handlers.onMessage(step2);
    expect(events.filter((e) => e === 'synced')).toHaveLength(1);
    last.handlers.onClose(1006);
    expect(attempts.at(-1)).toBe(0);
    await vi.advanceTimersByTimeAsync(1000);
    openings[7]!.accept();
    await vi.advanceTimersByTimeAsync(0);
    openings[7]!.handlers.onMessage(step2);
    expect(events.filter((e) => e === 'synced')).toHaveLength(2);
    expect(doc).toBeTruthy();
  });

  it('reports statuses in order and none for the first opening', async () => {
    const { events, openings } = makeRoom();
    openings[0]!.accept();
    await vi.advanceTimersByTimeAsync(0);
    openings[0]!.handlers.onClose(1006);
    await vi.advanceTimersByTimeAsync(1000);
    openings[1]!.accept();
    await vi.advanceTimersByTimeAsync(0);
    expect(events).toEqual(['status:connected', 'status:offline', 'status:connecting', 'status:connected']);
  });

  it('ignores text frames without meaning and answers a step 1 with what the peer lacks', async () => {
    const { doc, events, openings } = makeRoom();
    sheetBody(doc).insert(0, 'a');
    const opening = openings[0]!;
    opening.accept();
    await vi.advanceTimersByTimeAsync(0);
    for (const text of [
      '{"t":"hello"}',
      '{"t":"refused","reason":""}',
      'not json',
      '{"t":"other","role":"x"}',
      '[1]',
    ]) {
      opening.handlers.onMessage(text);
    }
    opening.handlers.onMessage(new Uint8Array([0, 1, 9])); // truncated
    opening.handlers.onMessage(new Uint8Array([0, 7, 0])); // unknown subtype
    opening.handlers.onMessage(new Uint8Array([5]));
    expect(events).toEqual(['status:connected']);
    opening.handlers.onMessage(encodeText({ t: 'hello', role: 'owner' }));
    opening.handlers.onMessage(encodeText({ t: 'refused', reason: 'lines' }));
    expect(events.slice(1)).toEqual(['role:owner', 'refused:lines']);
    opening.handlers.onMessage(encodeStep1(Y.encodeStateVector(newSheetDoc())));
    const reply = decodeFrame(opening.sent.at(-1) as Uint8Array);
    expect(reply?.kind).toBe('step2');
    const peer = newSheetDoc();
    Y.applyUpdate(peer, (reply as { update: Uint8Array }).update);
    expect(sheetBody(peer).toString()).toBe('a');
  });

  it('destroy during an opening closes the late socket and reports nothing', async () => {
    const { room, events, openings } = makeRoom();
    room.destroy();
    openings[0]!.accept();
    await vi.advanceTimersByTimeAsync(0);
    expect(openings[0]!.closed).toBe(true);
    expect(events).toEqual([]);

    const other = makeRoom();
    other.room.destroy();
    other.openings[0]!.refuse(new SocketRefused(401));
    await vi.advanceTimersByTimeAsync(5000);
    expect(other.events).toEqual([]);
    expect(other.openings).toHaveLength(1);
  });

  it('retry reconnects at once only while waiting', async () => {
    const { room, openings, attempts } = makeRoom();
    room.retry(); // opening under way: nothing
    expect(openings).toHaveLength(1);
    openings[0]!.refuse(new Error('down'));
    await vi.advanceTimersByTimeAsync(0);
    room.retry();
    expect(openings).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(5000);
    expect(openings).toHaveLength(2);
    expect(attempts).toEqual([0]);
  });

  it("sends only the own presence, once per 100 ms, and forgets the server's on close", async () => {
    const { awareness, openings, doc } = makeRoom();
    awareness.setLocalState({ user: { id: 'me', name: 'Me' } });
    const opening = openings[0]!;
    opening.accept();
    await vi.advanceTimersByTimeAsync(200);
    const sentPresence = () => opening.sent.filter((f) => typeof f !== 'string' && f[0] === 1).length;
    const start = sentPresence();

    // Another window's client, arriving over the window channel: not sent on.
    const otherWindow = new Awareness(new Y.Doc());
    otherWindow.setLocalState({ user: { id: 'me', name: 'Me' } });
    applyAwarenessUpdate(awareness, encodeAwarenessUpdate(otherWindow, [otherWindow.clientID]), 'channel');
    await vi.advanceTimersByTimeAsync(200);
    expect(sentPresence()).toBe(start);

    awareness.setLocalStateField('cursor', 1);
    awareness.setLocalStateField('cursor', 2);
    await vi.advanceTimersByTimeAsync(99);
    expect(sentPresence()).toBe(start);
    await vi.advanceTimersByTimeAsync(1);
    expect(sentPresence()).toBe(start + 1);

    const remote = new Awareness(new Y.Doc());
    remote.setLocalState({ user: { id: 'ann', name: 'Ann' } });
    opening.handlers.onMessage(encodePresence(encodeAwarenessUpdate(remote, [remote.clientID])));
    expect(awareness.getStates().has(remote.clientID)).toBe(true);
    opening.handlers.onClose(1006);
    expect(awareness.getStates().has(remote.clientID)).toBe(false);
    expect(awareness.getStates().has(otherWindow.clientID)).toBe(true);
    expect(awareness.getStates().has(doc.clientID)).toBe(true);
  });
});
