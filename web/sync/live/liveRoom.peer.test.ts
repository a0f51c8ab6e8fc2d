// The live room over real sockets against the scripted test peer.
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { newSheetDoc, readBody, sheetBody, type SheetDoc } from '../doc/sheetDoc.ts';
import { decodeFrame, encodeStep1, type BinaryFrame } from './protocol.ts';
import { LiveRoom } from './liveRoom.ts';
import { nodeConnector } from './nodeConnector.ts';
import { newPresenceStore, type PresenceStore } from './presence.ts';
import { TestLiveServer, type TestConnection } from './testing/testLiveServer.ts';
import type { GoneReason, LiveFrame } from './types.ts';

const servers: TestLiveServer[] = [];
const rooms: LiveRoom[] = [];
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

afterEach(async () => {
  for (const room of rooms.splice(0)) room.destroy();
  for (const server of servers.splice(0)) await server.stop();
});

async function serve(options: ConstructorParameters<typeof TestLiveServer>[0] = {}) {
  const server = await TestLiveServer.start(options);
  servers.push(server);
  return server;
}

interface Client {
  doc: SheetDoc;
  awareness: PresenceStore;
  room: LiveRoom;
  gone: GoneReason[];
  synced: number;
}

function client(
  server: TestLiveServer,
  sheetId: string,
  token = 't',
  opts: { present?: boolean; backoff?: number } = {},
): Client {
  const doc = newSheetDoc();
  const awareness = newPresenceStore(doc);
  if (!opts.present) awareness.setLocalState(null);
  else awareness.setLocalState({ user: { id: `u${doc.clientID}`, name: 'Ada' } });
  const c = { doc, awareness, gone: [] as GoneReason[], synced: 0 } as Client;
  c.room = new LiveRoom({
    doc,
    awareness,
    connect: nodeConnector(server.url(sheetId), () => token),
    backoff: () => opts.backoff ?? 30,
    onGone: (reason) => c.gone.push(reason),
    onSynced: () => (c.synced += 1),
  });
  rooms.push(c.room);
  return c;
}

function binary(frames: LiveFrame[]): BinaryFrame[] {
  return frames.filter((f): f is Uint8Array => typeof f !== 'string').map((f) => decodeFrame(f) as BinaryFrame);
}

describe('frames a room sends', () => {
  it('step 1 at open, step 2 in reply, one merged update per 50 ms, presence at most every 100 ms', async () => {
    const server = await serve({ auto: false });
    const opened = server.nextConnection();
    const c = client(server, 'f1', 't', { present: true });
    const peer: TestConnection = await opened;
    await vi.waitFor(() => expect(peer.received.length).toBe(2));
    const [first, second] = binary(peer.received);
    expect(first).toEqual({ kind: 'step1', stateVector: Y.encodeStateVector(c.doc) });
    expect(second?.kind).toBe('presence');

    peer.send(encodeStep1(Y.encodeStateVector(new Y.Doc())));
    await vi.waitFor(() => expect(peer.received.length).toBe(3));
    const reply = binary(peer.received)[2];
    expect(reply).toEqual({ kind: 'step2', update: Y.encodeStateAsUpdate(c.doc, Y.encodeStateVector(new Y.Doc())) });

    const updates: Uint8Array[] = [];
    c.doc.on('update', (u: Uint8Array) => updates.push(u));
    sheetBody(c.doc).insert(0, 'a');
    sheetBody(c.doc).insert(1, 'b');
    sheetBody(c.doc).insert(2, 'c');
    await wait(120);
    const edits = binary(peer.received).filter((f) => f.kind === 'update');
    expect(edits).toEqual([{ kind: 'update', update: Y.mergeUpdates(updates) }]);

    const before = binary(peer.received).filter((f) => f.kind === 'presence').length;
    for (let i = 0; i < 5; i++) {
      c.awareness.setLocalStateField('cursor', null);
      await wait(10);
    }
    await wait(150);
    const presence = binary(peer.received).filter((f) => f.kind === 'presence').length - before;
    expect(presence).toBe(1);
  });

  it('one edit goes out as that very update', async () => {
    const server = await serve({ auto: false });
    const opened = server.nextConnection();
    const c = client(server, 'f2');
    const peer = await opened;
    await vi.waitFor(() => expect(peer.received.length).toBe(1));
    let update: Uint8Array | null = null;
    c.doc.on('update', (u: Uint8Array) => (update = u));
    sheetBody(c.doc).insert(0, 'one');
    await vi.waitFor(() => expect(peer.received.length).toBe(2));
    expect(binary(peer.received)[1]).toEqual({ kind: 'update', update });
  });

  it('destroy sends the pending update, the "null" presence, then closes with 1000', async () => {
    const server = await serve({ auto: false });
    const opened = server.nextConnection();
    const c = client(server, 'f3', 't', { present: true });
    const peer = await opened;
    await vi.waitFor(() => expect(peer.received.length).toBe(2));
    sheetBody(c.doc).insert(0, 'last words');
    c.room.destroy();
    await vi.waitFor(() => expect(peer.closed).toBe(true));
    const tail = binary(peer.received).slice(2);
    expect(tail.map((f) => f.kind)).toEqual(['update', 'presence']);
    const nulls = new TextDecoder().decode((tail[1] as { update: Uint8Array }).update);
    expect(nulls.endsWith('null')).toBe(true);
    expect(peer.closeCode).toBe(1000);
  });

  it('edits made while no socket was open reach the peer through its step 1', async () => {
    const server = await serve();
    const c = client(server, 'f4');
    await vi.waitFor(() => expect(c.synced).toBe(1));
    server.setOffline(true);
    server.dropAll();
    await vi.waitFor(() => expect(c.room.status).toBe('offline'));
    sheetBody(c.doc).insert(0, 'offline edit');
    await wait(100);
    server.setOffline(false);
    await vi.waitFor(() => expect(readBody(server.doc('f4'))).toBe('offline edit'));
  });
});

describe('refusals and closes over real sockets', () => {
  it.each([
    [401, 'signed_out'],
    [403, 'removed'],
    [410, 'trashed'],
  ] as const)('an opening refused with %i stops for good as %s', async (status, reason) => {
    const server = await serve();
    server.refuseNext(status);
    const c = client(server, 'r1');
    await vi.waitFor(() => expect(c.gone).toEqual([reason]));
    await wait(100);
    expect(server.connections).toHaveLength(0);
  });

  it.each([404, 429, 500])('an opening refused with %i is retried', async (status) => {
    const server = await serve();
    server.refuseNext(status, status);
    const c = client(server, 'r2');
    await vi.waitFor(() => expect(c.synced).toBe(1));
    expect(c.gone).toEqual([]);
  });

  it('an unknown token is refused as signed out', async () => {
    const server = await serve({ roles: { good: 'editor' } });
    const c = client(server, 'r3', 'bad');
    await vi.waitFor(() => expect(c.gone).toEqual(['signed_out']));
  });

  it.each([
    [4401, 'signed_out'],
    [4403, 'removed'],
    [4410, 'trashed'],
  ] as const)('a close with %i stops for good', async (code, reason) => {
    const server = await serve();
    const c = client(server, 'r4');
    await vi.waitFor(() => expect(c.synced).toBe(1));
    server.closeAll(code);
    await vi.waitFor(() => expect(c.gone).toEqual([reason]));
    await wait(100);
    expect(server.connections).toHaveLength(1);
  });

  it('an abrupt drop and a slow-retry close reconnect', async () => {
    const server = await serve();
    const c = client(server, 'r5');
    await vi.waitFor(() => expect(c.synced).toBe(1));
    server.dropAll();
    await vi.waitFor(() => expect(c.synced).toBe(2));
    server.closeAll(4429);
    await vi.waitFor(() => expect(c.synced).toBe(3));
    expect(server.connections).toHaveLength(3);
  });
});

describe('viewer gating', () => {
  it('a viewer sends no edits until a "role" frame names an editor', async () => {
    const server = await serve({ roles: { v: 'viewer' } });
    const c = client(server, 'v1', 'v');
    await vi.waitFor(() => expect(c.room.role).toBe('viewer'));
    await vi.waitFor(() => expect(c.synced).toBe(1));
    const count = server.connections[0]!.received.length;
    sheetBody(c.doc).insert(0, 'not sent');
    await wait(120);
    expect(server.connections[0]!.received.length).toBe(count);
    server.setRole('v1', 'editor');
    await vi.waitFor(() => expect(c.room.role).toBe('editor'));
    sheetBody(c.doc).insert(0, 'sent ');
    await wait(120);
    const edits = binary(server.connections[0]!.received.slice(count)).filter((f) => f.kind === 'update');
    expect(edits).toHaveLength(1);
  });
});

describe('two and three clients through the relay', () => {
  it('offline edits of two peers merge after reconnection', async () => {
    const server = await serve();
    const a = client(server, 'm1');
    const b = client(server, 'm1');
    sheetBody(a.doc).insert(0, 'shared\n');
    await vi.waitFor(() => expect(readBody(b.doc)).toBe('shared\n'));
    server.setOffline(true);
    server.dropAll();
    await vi.waitFor(() => expect([a.room.status, b.room.status]).toEqual(['offline', 'offline']));
    sheetBody(a.doc).insert(7, 'from a\n');
    sheetBody(b.doc).insert(0, 'from b\n');
    await wait(80);
    server.setOffline(false);
    await vi.waitFor(() => {
      expect(readBody(a.doc)).toBe(readBody(b.doc));
      expect(readBody(server.doc('m1'))).toBe(readBody(a.doc));
    });
    expect(readBody(a.doc)).toContain('from a\n');
    expect(readBody(a.doc)).toContain('from b\n');
  });

  it('presence of a peer that leaves is removed from the others', async () => {
    const server = await serve();
    const a = client(server, 'p1', 't', { present: true });
    const b = client(server, 'p1', 't', { present: true });
    await vi.waitFor(() => expect(a.awareness.getStates().has(b.doc.clientID)).toBe(true));
    b.room.destroy();
    await vi.waitFor(() => expect(a.awareness.getStates().has(b.doc.clientID)).toBe(false));
  });

  it('a reconnecting peer is taken back at once by the others', async () => {
    const server = await serve();
    const a = client(server, 'p2', 't', { present: true });
    const b = client(server, 'p2', 't', { present: true, backoff: 200 });
    await vi.waitFor(() => expect(a.awareness.getStates().has(b.doc.clientID)).toBe(true));
    const seen: string[] = [];
    a.awareness.on('change', ({ added, updated, removed }: Record<string, number[]>) => {
      if ([...added!, ...updated!].includes(b.doc.clientID)) seen.push('added');
      if (removed!.includes(b.doc.clientID)) seen.push('removed');
    });
    server.connections.find((c) => c.clients.has(b.doc.clientID))!.drop();
    await vi.waitFor(() => expect(seen).toEqual(['removed', 'added']), { timeout: 2000 });
  });

  const rounds = Number(process.env.VORLIN_FUZZ_ROUNDS ?? 3);
  const steps = Number(process.env.VORLIN_FUZZ_STEPS ?? 40);
  it(`random edits, drops and reorderings converge (${rounds} seeds)`, async () => {
    for (let round = 0; round < rounds; round++) {
      const seed = (Number(process.env.VORLIN_FUZZ_SEED ?? Date.now()) + round * 7919) >>> 0;
      const random = mulberry32(seed);
      const server = await serve({ sendDelay: () => Math.floor(random() * 8) });
      const sheet = `c${round}`;
      const peers = [client(server, sheet), client(server, sheet), client(server, sheet)];
      for (let step = 0; step < steps; step++) {
        const peer = peers[Math.floor(random() * peers.length)]!;
        const body = sheetBody(peer.doc);
        const roll = random();
        if (roll < 0.6 || body.length === 0) {
          body.insert(Math.floor(random() * (body.length + 1)), String.fromCharCode(97 + Math.floor(random() * 26)));
        } else if (roll < 0.9) {
          const at = Math.floor(random() * body.length);
          body.delete(at, Math.min(body.length - at, 1 + Math.floor(random() * 3)));
        } else {
          const own = server.connections.filter((c) => !c.closed);
          own[Math.floor(random() * own.length)]?.drop();
        }
        if (random() < 0.3) await wait(Math.floor(random() * 30));
      }
      try {
        await vi.waitFor(
          () => {
            const text = readBody(server.doc(sheet));
            for (const peer of peers) expect(readBody(peer.doc)).toBe(text);
          },
          { timeout: 8000, interval: 50 },
        );
      } catch (error) {
        throw new Error(`documents differ for seed ${seed}: ${String(error)}`);
      }
    }
  });
});

function mulberry32(seed: number): () => number {
  let a = seed;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
