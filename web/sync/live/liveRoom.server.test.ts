// The live room against the real local server: the close and refusal rules as the server
// speaks them, offline edits of two people, and random edits of three through the relay.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { testServer, type TestServer } from '../../../server/src/test-helpers.ts';
import { newSheetDoc, readBody, sheetBody, type SheetDoc } from '../doc/sheetDoc.ts';
import { LiveRoom, liveBackoff } from './liveRoom.ts';
import { nodeConnector } from './nodeConnector.ts';
import { newPresenceStore, type PresenceStore } from './presence.ts';
import type { GoneReason, LiveConnector, LiveStatus } from './types.ts';

let t: TestServer;
const rooms: LiveRoom[] = [];
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

beforeEach(async () => {
  t = await testServer();
});
afterEach(async () => {
  for (const room of rooms.splice(0)) room.destroy();
  await t.server.close();
});

const liveUrl = (sheetId: string) => `${t.server.apiBase.replace(/^http/, 'ws')}/sheets/${sheetId}/live`;

interface Person {
  id: string;
  token: string;
}

async function person(email: string): Promise<Person> {
  const { user, token } = await t.user(email);
  return { id: user.id, token };
}

/** A sheet of the owner, joined by each of the others with the given role. */
async function sheet(id: string, owner: Person, others: Array<[Person, 'editor' | 'viewer']> = []): Promise<void> {
  expect((await t.call('POST', '/sheets', { body: { id }, token: owner.token })).status).toBe(200);
  for (const [who, role] of others) {
    const link = (await t.call('POST', `/sheets/${id}/links`, { body: { role }, token: owner.token })).body;
    expect((await t.call('POST', `/links/${link.token}/join`, { token: who.token })).status).toBe(200);
  }
}

interface Client {
  doc: SheetDoc;
  awareness: PresenceStore;
  room: LiveRoom;
  statuses: LiveStatus[];
  gone: GoneReason[];
  synced: number;
  /** The attempt number of every backoff the room asked for. */
  attempts: number[];
  /** Connection attempts made. */
  opened: number;
}

interface ClientOptions {
  /** Wraps the real connector (to delay or reorder frames). */
  wrap?: (connect: LiveConnector) => LiveConnector;
  /** The delay actually waited, whatever the backoff said. */
  retryAfter?: number;
}

function client(sheetId: string, token: string, options: ClientOptions = {}): Client {
  const doc = newSheetDoc();
  const awareness = newPresenceStore(doc);
  awareness.setLocalState(null);
  const c = { doc, awareness, statuses: [], gone: [], synced: 0, attempts: [], opened: 0 } as unknown as Client;
  const real = nodeConnector(liveUrl(sheetId), () => token);
  const counted: LiveConnector = (handlers) => {
    c.opened += 1;
    return real(handlers);
  };
  c.room = new LiveRoom({
    doc,
    awareness,
    connect: options.wrap ? options.wrap(counted) : counted,
    backoff: (attempt) => {
      c.attempts.push(attempt);
      return options.retryAfter ?? 20;
    },
    onStatus: (status) => c.statuses.push(status),
    onGone: (reason) => c.gone.push(reason),
    onSynced: () => (c.synced += 1),
  });
  rooms.push(c.room);
  return c;
}

/** What the server holds of the sheet, as a fresh reader syncs it. */
async function serverText(sheetId: string, token: string): Promise<string> {
  const reader = client(sheetId, token);
  await vi.waitFor(() => expect(reader.synced).toBe(1));
  const text = readBody(reader.doc);
  reader.room.destroy();
  return text;
}

describe('closes and refusals from the real server', () => {
  it('stops for good on the server’s own 4401, 4403 and 4410, and opens no socket again', async () => {
    const owner = await person('owner@example.org');
    const ed = await person('ed@example.org');
    await sheet('s1', owner, [[ed, 'editor']]);
    const cases: Array<[string, (c: Client) => Promise<unknown>, Person, GoneReason]> = [
      ['removed', () => t.call('DELETE', `/sheets/s1/members/${ed.id}`, { token: owner.token }), ed, 'removed'],
      ['signed out', () => t.call('POST', '/auth/sign-out', { token: owner.token }), owner, 'signed_out'],
    ];
    for (const [what, act, who, reason] of cases) {
      const c = client('s1', who.token);
      await vi.waitFor(() => expect(c.synced).toBe(1));
      await act(c);
      await vi.waitFor(() => expect(c.gone).toEqual([reason]), { timeout: 2000 });
      await wait(150);
      expect({ what, statuses: c.statuses, opened: c.opened, attempts: c.attempts }).toEqual({
        what,
        statuses: ['connected', 'offline'],
        opened: 1,
        attempts: [],
      });
    }

    const other = await person('other@example.org');
    await sheet('s2', other);
    const c = client('s2', other.token);
    await vi.waitFor(() => expect(c.synced).toBe(1));
    await t.call('POST', '/sheets/s2/trash', { token: other.token });
    await vi.waitFor(() => expect(c.gone).toEqual(['trashed']));
    await wait(150);
    expect([c.opened, c.attempts, c.room.status]).toEqual([1, [], 'offline']);
  });

  it('retries 4429 and 1009 slowly and every other close at the normal pace', async () => {
    const owner = await person('pace@example.org');
    await sheet('p1', owner);
    const c = client('p1', owner.token);
    await vi.waitFor(() => expect(c.synced).toBe(1));
    const closes: Array<[number | 'drop', number]> = [
      [4429, 5],
      [4000, 0],
      [1000, 0],
      ['drop', 0],
      [4999, 0],
    ];
    for (const [code, attempt] of closes) {
      const before = c.synced;
      const closed =
        code === 'drop'
          ? await t.control('POST', '/__test/live/drop', { sheetId: 'p1' })
          : await t.control('POST', '/__test/live/close', { sheetId: 'p1', code });
      expect(closed.closed).toBe(1);
      await vi.waitFor(() => expect(c.synced).toBe(before + 1), { timeout: 2000 });
      expect([code, c.attempts.at(-1)]).toEqual([code, attempt]);
    }
    expect(c.gone).toEqual([]);
  });

  it('an update past the server’s frame limit closes with 1009 and is retried slowly', async () => {
    const owner = await person('big@example.org');
    await sheet('b1', owner);
    const c = client('b1', owner.token, { retryAfter: 200 });
    await vi.waitFor(() => expect(c.synced).toBe(1));
    sheetBody(c.doc).insert(0, 'x'.repeat(9 * 1024 * 1024));
    await vi.waitFor(() => expect(c.attempts.length).toBeGreaterThanOrEqual(2), { timeout: 5000 });
    // The oversized state goes out again with every reconnection's step 2, so it stays slow.
    expect(c.attempts.every((attempt) => attempt >= 5)).toBe(true);
    expect(c.gone).toEqual([]);
  });

  it('an opening refused with 401, 403 or 410 stops with its reason', async () => {
    const owner = await person('refuse@example.org');
    const removed = await person('removed@example.org');
    await sheet('r1', owner, [[removed, 'editor']]);
    await t.call('DELETE', `/sheets/r1/members/${removed.id}`, { token: owner.token });
    await sheet('r2', owner);
    await t.call('POST', '/sheets/r2/trash', { token: owner.token });
    const cases: Array<[string, string, GoneReason]> = [
      ['r1', 'not-a-token', 'signed_out'],
      ['r1', removed.token, 'removed'],
      ['r2', owner.token, 'trashed'],
    ];
    for (const [sheetId, token, reason] of cases) {
      const c = client(sheetId, token);
      await vi.waitFor(() => expect(c.gone).toEqual([reason]));
      await wait(100);
      expect([reason, c.statuses, c.opened, c.attempts]).toEqual([reason, ['offline'], 1, []]);
    }
  });

  it('an opening refused with 404 (sheet not created yet), 429 or 503 is retried until it opens', async () => {
    const owner = await person('later@example.org');
    const c = client('n1', owner.token, { retryAfter: 60 });
    await vi.waitFor(() => expect(c.opened).toBeGreaterThanOrEqual(2));
    expect(c.room.status).toBe('offline');
    await sheet('n1', owner);
    await vi.waitFor(() => expect(c.synced).toBe(1));
    expect(c.gone).toEqual([]);

    await sheet('n2', owner);
    await t.control('POST', '/__test/live/refuse', { status: 429, count: 2 });
    const d = client('n2', owner.token);
    await vi.waitFor(() => expect(d.synced).toBe(1));
    await t.control('POST', '/__test/live/refuse', { status: 503, count: 1 });
    await t.control('POST', '/__test/live/close', { sheetId: 'n2', code: 4000 });
    await vi.waitFor(() => expect(d.synced).toBe(2));
    // Failed openings raise the attempt; the sync of a connection resets it.
    expect([d.opened, d.attempts, d.gone]).toEqual([5, [0, 1, 0, 1], []]);
  });

  it('the default backoff stays within its bounds for each attempt of a refused run', async () => {
    const owner = await person('bounds@example.org');
    await sheet('d1', owner);
    await t.control('POST', '/__test/live/refuse', { status: 429, count: 7 });
    const delays: Array<[number, number]> = [];
    const doc = newSheetDoc();
    const awareness = newPresenceStore(doc);
    awareness.setLocalState(null);
    let synced = false;
    const room = new LiveRoom({
      doc,
      awareness,
      connect: nodeConnector(liveUrl('d1'), () => owner.token),
      backoff: (attempt) => {
        delays.push([attempt, liveBackoff(attempt)]);
        return 5;
      },
      onSynced: () => (synced = true),
    });
    rooms.push(room);
    await vi.waitFor(() => expect(synced).toBe(true));
    const bases = [1_000, 2_000, 4_000, 8_000, 16_000, 30_000, 30_000];
    expect(delays.map(([attempt]) => attempt)).toEqual([0, 1, 2, 3, 4, 5, 6]);
    delays.forEach(([attempt, delay]) => {
      const base = bases[attempt] as number;
      expect(delay, `attempt ${attempt}`).toBeGreaterThanOrEqual(0.75 * base);
      expect(delay, `attempt ${attempt}`).toBeLessThan(1.25 * base);
    });
  });
});

describe('editing together through the real server', () => {
  it('two people who both edit while cut off end with the same text as the server', async () => {
    const owner = await person('a@example.org');
    const ed = await person('b@example.org');
    await sheet('m1', owner, [[ed, 'editor']]);
    const a = client('m1', owner.token, { retryAfter: 50 });
    const b = client('m1', ed.token, { retryAfter: 50 });
    await vi.waitFor(() => expect([a.synced, b.synced]).toEqual([1, 1]));
    sheetBody(a.doc).insert(0, 'rent 1200 EUR\n');
    await vi.waitFor(() => expect(readBody(b.doc)).toBe('rent 1200 EUR\n'));

    // Cut both off: every opening is refused while they edit.
    await t.control('POST', '/__test/live/refuse', { status: 503, count: 1000 });
    await t.control('POST', '/__test/live/drop', { sheetId: 'm1' });
    await vi.waitFor(() => expect([a.room.status, b.room.status]).not.toContain('connected'));
    sheetBody(a.doc).insert(sheetBody(a.doc).length, 'food 300 EUR\n');
    sheetBody(b.doc).insert(0, 'internet 40 EUR\n');
    await wait(120);
    expect(readBody(a.doc)).not.toBe(readBody(b.doc));

    await t.control('POST', '/__test/live/refuse', { status: 503, count: 1 });
    await vi.waitFor(() => expect([a.synced, b.synced]).toEqual([2, 2]), { timeout: 3000 });
    await vi.waitFor(() => expect(readBody(a.doc)).toBe(readBody(b.doc)));
    const text = readBody(a.doc);
    expect(text.split('\n').sort()).toEqual(['', 'food 300 EUR', 'internet 40 EUR', 'rent 1200 EUR']);
    expect(await serverText('m1', owner.token)).toBe(text);
  });

  const rounds = Number(process.env.VORLIN_FUZZ_ROUNDS ?? 2);
  const steps = Number(process.env.VORLIN_FUZZ_STEPS ?? 60);
  it(
    `random edits, disconnects and reorderings of three clients converge (${rounds} seeds)`,
    async () => {
      const owner = await person('c0@example.org');
      const people = [owner, await person('c1@example.org'), await person('c2@example.org')];
      for (let round = 0; round < rounds; round++) {
        const seed = (Number(process.env.VORLIN_FUZZ_SEED ?? Date.now()) + round * 7919) >>> 0;
        const random = mulberry32(seed);
        const sheetId = `fuzz${round}`;
        await sheet(sheetId, owner, [
          [people[1]!, 'editor'],
          [people[2]!, 'editor'],
        ]);
        const reorder = reordering(random);
        const clients = people.map((p) => client(sheetId, p.token, { wrap: reorder, retryAfter: 15 }));
        try {
          for (let step = 0; step < steps; step++) {
            const c = clients[Math.floor(random() * clients.length)]!;
            const body = sheetBody(c.doc);
            const roll = random();
            if (roll < 0.55 || body.length === 0) {
              const word = ['1 kg', ' + ', '\n', '$5', 'x = 2', '#food'][Math.floor(random() * 6)]!;
              body.insert(Math.floor(random() * (body.length + 1)), word);
            } else if (roll < 0.85) {
              const at = Math.floor(random() * body.length);
              body.delete(at, Math.min(body.length - at, 1 + Math.floor(random() * 4)));
            } else if (roll < 0.93) {
              const who = people[Math.floor(random() * people.length)]!;
              await t.control('POST', '/__test/live/drop', { sheetId, userId: who.id });
            } else {
              const who = people[Math.floor(random() * people.length)]!;
              await t.control('POST', '/__test/live/close', {
                sheetId,
                userId: who.id,
                code: 4000 + Math.floor(random() * 100),
              });
            }
            if (random() < 0.3) await wait(Math.floor(random() * 25));
          }
          await vi.waitFor(
            async () => {
              const texts = clients.map((c) => readBody(c.doc));
              expect(new Set(texts).size).toBe(1);
              expect(await serverText(sheetId, owner.token)).toBe(texts[0]);
            },
            { timeout: 10_000, interval: 200 },
          );
        } catch (error) {
          throw new Error(
            `documents differ for seed ${seed} (again with VORLIN_FUZZ_SEED=${seed} VORLIN_FUZZ_ROUNDS=1 VORLIN_FUZZ_STEPS=${steps}): ${String(error)}`,
          );
        }
        for (const c of clients) c.room.destroy();
      }
    },
    20_000 + rounds * (steps * 40 + 10_000),
  );
});

/**
 * Wraps connectors so that frames both ways are held back for a random few milliseconds
 * each, which reorders them; a close still comes after the frames before it.
 */
function reordering(random: () => number): (connect: LiveConnector) => LiveConnector {
  const jitter = () => Math.floor(random() * 8);
  return (connect) => (handlers) => {
    let last = 0;
    return connect({
      onMessage(frame) {
        const delay = jitter();
        last = Math.max(last, Date.now() + delay);
        setTimeout(() => handlers.onMessage(frame), delay);
      },
      onClose(code) {
        setTimeout(() => handlers.onClose(code), Math.max(0, last - Date.now()) + 1);
      },
    }).then((socket) => ({
      send(frame) {
        setTimeout(() => socket.send(frame), jitter());
      },
      close() {
        socket.close();
      },
    }));
  };
}

function mulberry32(seed: number): () => number {
  let a = seed;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let x = a;
    x = Math.imul(x ^ (x >>> 15), x | 1);
    x ^= x + Math.imul(x ^ (x >>> 7), x | 61);
    return ((x ^ (x >>> 14)) >>> 0) / 4294967296;
  };
}
