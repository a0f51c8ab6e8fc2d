// The live socket under peers that do not play fair: each limit holds against raw frames
// (ws, yjs and y-protocols only), and REST keeps answering meanwhile.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { lineLimit, pendingLimit, socketsPerSheet, socketsPerUser, textLimit } from './live.ts';
import { startServer } from './server.ts';
import { startChildServer } from './testing/child-server.ts';
import { presenceEntry, presenceStates, RawPeer } from './testing/raw-peer.ts';
import { testServer, type TestServer } from './test-helpers.ts';

let dir: string;
let t: TestServer;
beforeEach(async () => {
  dir = mkdtempSync(join(tmpdir(), 'vorlin-limits-'));
  t = await testServer({ dbPath: join(dir, 'db.sqlite') });
});
afterEach(async () => {
  await t.server.close();
  rmSync(dir, { recursive: true, force: true });
});

const liveUrl = (sheetId: string) => `${t.server.apiBase.replace(/^http/, 'ws')}/sheets/${sheetId}/live`;

/** A sheet of a new owner, with an editor and a viewer joined by link. */
async function sharedSheet(id: string) {
  const owner = await t.user(`owner-${id}@example.org`, 'Owner');
  const editor = await t.user(`editor-${id}@example.org`, 'Ed');
  const viewer = await t.user(`viewer-${id}@example.org`, 'Vi');
  await t.call('POST', '/sheets', { body: { id }, token: owner.token });
  for (const [who, role] of [
    [editor, 'editor'],
    [viewer, 'viewer'],
  ] as const) {
    const link = (await t.call('POST', `/sheets/${id}/links`, { body: { role }, token: owner.token })).body;
    await t.call('POST', `/links/${link.token}/join`, { token: who.token });
  }
  return { owner, editor, viewer };
}

async function synced(sheetId: string, token: string): Promise<RawPeer> {
  const peer = await RawPeer.open(liveUrl(sheetId), token);
  peer.sendStep1();
  await peer.synced;
  return peer;
}

/** Updates of a document in the order they were made. */
function recorded(doc: Y.Doc): Uint8Array[] {
  const updates: Uint8Array[] = [];
  doc.on('update', (u: Uint8Array) => updates.push(u));
  return updates;
}

describe('the line limit', () => {
  it('holds against an update sent before the one it builds on, also after a restart', async () => {
    const { owner } = await sharedSheet('L');
    const peer = await synced('L', owner.token);
    const author = new Y.Doc();
    const updates = recorded(author);
    author.getText('body').insert(0, 'x');
    author.getText('body').insert(1, '\n'.repeat(lineLimit) + 'y');
    const [first, big] = updates as [Uint8Array, Uint8Array];
    expect(big.length).toBeGreaterThan(lineLimit);
    peer.sendUpdate(big); // held back: it builds on `first`, which the server lacks
    peer.sendUpdate(first); // small, but it would bring the held one in
    await peer.until(() => peer.texts.some((f) => f.t === 'refused'));
    expect(peer.texts).toContainEqual({ t: 'refused', reason: 'lines' });
    expect((await t.call('GET', '/sheets/L', { token: owner.token })).body.lineCount).toBe(0);
    peer.close();
    await t.server.close();

    const again = await startServer({ port: 0, dbPath: join(dir, 'db.sqlite'), log: () => {} });
    try {
      const res = await fetch(`${again.apiBase}/sheets/L`, { headers: { authorization: `Bearer ${owner.token}` } });
      expect(((await res.json()) as { lineCount: number }).lineCount).toBe(0);
    } finally {
      await again.close();
    }
    t = await testServer();
  });
});

describe('the size limit', () => {
  it(`takes a text of ${textLimit} characters and refuses one character more ("size"), storing nothing`, async () => {
    const { editor, owner } = await sharedSheet('S');
    const peer = await synced('S', editor.token);
    peer.edit((doc) => doc.getText('body').insert(0, 'a'.repeat(textLimit - 1)));
    peer.edit((doc) => doc.getText('body').insert(0, 'b'));
    const more = new Y.Doc();
    Y.applyUpdate(more, Y.encodeStateAsUpdate(peer.doc));
    const updates = recorded(more);
    more.getText('body').insert(0, 'c');
    peer.sendUpdate(updates[0]!);
    await peer.until(() => peer.texts.some((f) => f.t === 'refused'));
    expect(peer.texts).toEqual([
      { t: 'hello', role: 'editor' },
      { t: 'refused', reason: 'size' },
    ]);
    const sheet = (await t.call('GET', '/sheets/S', { token: owner.token })).body;
    expect(sheet.preview.startsWith('ba')).toBe(true);
    const fresh = await synced('S', owner.token);
    expect(fresh.doc.getText('body').length).toBe(textLimit);
    peer.close();
    fresh.close();
  });

  it('refuses a single update of more than 2 MB of text', async () => {
    const { editor, owner } = await sharedSheet('S2');
    const peer = await synced('S2', editor.token);
    peer.edit((doc) => doc.getText('body').insert(0, 'z'.repeat(textLimit + 1)));
    await peer.until(() => peer.texts.some((f) => f.t === 'refused'));
    expect(peer.texts.at(-1)).toEqual({ t: 'refused', reason: 'size' });
    expect((await t.call('GET', '/sheets/S2', { token: owner.token })).body.lineCount).toBe(0);
    peer.close();
  });
});

describe('a viewer', () => {
  it('is refused exactly for updates that would change the sheet, told without copying it', async () => {
    const { editor, viewer } = await sharedSheet('V');
    const writer = await synced('V', editor.token);
    writer.edit((doc) => doc.getText('body').insert(0, 'hello world'));
    writer.edit((doc) => doc.getText('body').delete(0, 6));
    const peer = await synced('V', viewer.token);
    await peer.until(() => peer.doc.getText('body').toString() === 'world');
    peer.sendUpdate(Y.encodeStateAsUpdate(peer.doc)); // all it has, the deletion too: nothing new
    const edit = new Y.Doc();
    Y.applyUpdate(edit, Y.encodeStateAsUpdate(peer.doc));
    const updates = recorded(edit);
    edit.getText('body').delete(0, 1);
    peer.sendUpdate(updates[0]!);
    await peer.until(() => peer.texts.some((f) => f.t === 'refused'));
    await new Promise((r) => setTimeout(r, 100));
    expect(peer.texts).toEqual([
      { t: 'hello', role: 'viewer' },
      { t: 'refused', reason: 'viewer' },
    ]);
    writer.close();
    peer.close();
  });
});

describe('updates that never resolve', () => {
  it(`are held back only up to ${pendingLimit} bytes: then the socket closes with 4429 and they are dropped`, async () => {
    const { editor, owner } = await sharedSheet('P');
    const peer = await synced('P', editor.token);
    const author = new Y.Doc();
    const updates = recorded(author);
    author.getText('body').insert(0, 'seed'); // never sent: everything after waits for it
    for (let i = 0; i < 12; i++) author.getText('body').insert(4, 'q'.repeat(100_000));
    for (const u of updates.slice(1)) peer.sendUpdate(u);
    expect(await peer.closed).toBe(4429);

    const other = await synced('P', owner.token);
    Y.applyUpdate(other.doc, updates[0]!);
    other.sendUpdate(updates[0]!); // what they waited for comes, but they are gone
    other.edit((doc) => doc.getText('body').insert(0, '>'));
    const check = await synced('P', owner.token);
    await check.until(() => check.doc.getText('body').toString() === '>seed');
    other.close();
    check.close();
  });
});

describe('presence', () => {
  it('is relayed only for client ids the socket itself uses', async () => {
    const { owner, editor, viewer } = await sharedSheet('R');
    const own = await synced('R', owner.token);
    own.sendPresence(presenceEntry(own.doc.clientID, 1, { user: { name: 'Owner' } }));
    const watcher = await synced('R', editor.token);
    await watcher.until(() => watcher.presence.length > 0);
    watcher.presence.length = 0;

    const spy = await synced('R', viewer.token);
    const spyId = spy.doc.clientID;
    // It names itself first, then the owner's client: only its own entries pass.
    spy.sendPresence(presenceEntry(spyId, 1, { user: { name: 'Vi' } }));
    spy.sendPresence(presenceEntry(own.doc.clientID, 5, { user: { name: 'Owner (fake)' } }));
    spy.sendPresence(presenceEntry(spyId, 2, { user: { name: 'Vi' } }));
    await watcher.until(() => watcher.presence.length >= 2);
    await new Promise((r) => setTimeout(r, 100));
    const relayed = watcher.presence.flatMap(presenceStates);
    expect(relayed.map((e) => e.client)).toEqual([spyId, spyId]);
    expect(relayed.some((e) => e.state?.user?.name === 'Owner (fake)')).toBe(false);
    for (const p of [own, watcher, spy]) p.close();
  });

  it('a first presence cannot take a client id another socket speaks for', async () => {
    const { owner, editor, viewer } = await sharedSheet('R2');
    const own = await synced('R2', owner.token);
    own.edit((doc) => doc.getText('body').insert(0, 'mine')); // the owner's id is in its updates
    const watcher = await synced('R2', editor.token);
    const spy = await synced('R2', viewer.token);
    spy.sendPresence(presenceEntry(own.doc.clientID, 9, { user: { name: 'Owner (fake)' } }));
    spy.sendPresence(presenceEntry(spy.doc.clientID, 1, { user: { name: 'Vi' } }));
    own.sendPresence(presenceEntry(own.doc.clientID, 1, { user: { name: 'Owner' } }));
    await watcher.until(() => watcher.presence.length >= 1);
    await new Promise((r) => setTimeout(r, 150));
    const names = watcher.presence.flatMap(presenceStates).map((e) => e.state?.user?.name);
    expect(names).toEqual(['Owner']);
    for (const p of [own, watcher, spy]) p.close();
  });
});

describe('socket caps', () => {
  it(`closes a user's socket past ${socketsPerUser} with 4429, and REST still answers`, async () => {
    const { owner } = await sharedSheet('C');
    const peers = await Promise.all(
      Array.from({ length: socketsPerUser }, () => RawPeer.open(liveUrl('C'), owner.token)),
    );
    const extra = await RawPeer.open(liveUrl('C'), owner.token);
    expect(await extra.closed).toBe(4429);
    expect(peers.every((p) => p.closeCode === null)).toBe(true);
    expect((await t.call('GET', '/me', { token: owner.token })).status).toBe(200);
    // A socket closed makes room for one more.
    peers[0]!.close();
    await peers[0]!.closed;
    const next = await RawPeer.open(liveUrl('C'), owner.token);
    await next.until(() => next.texts.length > 0);
    expect(next.closeCode).toBeNull();
    for (const p of [...peers, next]) p.close();
  });

  it(`closes a sheet's socket past ${socketsPerSheet} with 4429`, async () => {
    const { owner } = await sharedSheet('D');
    const users = await Promise.all(
      Array.from({ length: socketsPerSheet / socketsPerUser + 1 }, async (_, i) => {
        const u = await t.user(`many-${i}@example.org`);
        const link = (await t.call('POST', '/sheets/D/links', { body: { role: 'viewer' }, token: owner.token })).body;
        await t.call('POST', `/links/${link.token}/join`, { token: u.token });
        return u;
      }),
    );
    const peers: RawPeer[] = [];
    for (const u of users.slice(0, -1)) {
      peers.push(
        ...(await Promise.all(Array.from({ length: socketsPerUser }, () => RawPeer.open(liveUrl('D'), u.token)))),
      );
    }
    const extra = await RawPeer.open(liveUrl('D'), users.at(-1)!.token);
    expect(await extra.closed).toBe(4429);
    expect(peers.filter((p) => p.closeCode !== null)).toEqual([]);
    expect((await t.call('GET', '/sheets/D', { token: owner.token })).status).toBe(200);
    for (const p of peers) p.close();
  });
});

describe('a viewer that asks for the whole sheet again and again without reading', () => {
  it('costs the server one reply at a time: its memory stays bounded and REST answers', async () => {
    const data = mkdtempSync(join(tmpdir(), 'vorlin-flood-'));
    const server = await startChildServer(data);
    try {
      const owner = await server.signIn('flood-owner@example.org');
      const viewer = await server.signIn('flood-viewer@example.org');
      const call = (method: string, path: string, token: string, body?: unknown) =>
        fetch(server.apiBase + path, {
          method,
          headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
          body: body === undefined ? undefined : JSON.stringify(body),
        });
      await call('POST', '/sheets', owner, { id: 'F' });
      const link = (await (await call('POST', '/sheets/F/links', owner, { role: 'viewer' })).json()) as {
        token: string;
      };
      await call('POST', `/links/${link.token}/join`, viewer);
      const writer = await RawPeer.open(server.liveUrl('F'), owner);
      writer.sendStep1();
      await writer.synced;
      const line = 'rent 1200 EUR in USD × 12 months, split between @ann and @bob #home\n';
      writer.edit((doc) => doc.getText('body').insert(0, line.repeat(Math.floor(1_500_000 / line.length))));
      await new Promise((r) => setTimeout(r, 500));
      const before = server.rss();

      const flood = await RawPeer.open(server.liveUrl('F'), viewer);
      flood.ws.pause(); // reads nothing from here on
      const empty = new Uint8Array([0]);
      for (let i = 0; i < 900; i++) flood.sendStep1(empty);
      await new Promise((r) => setTimeout(r, 1500));
      const answer = await call('GET', '/me', owner);
      expect(answer.status).toBe(200);
      const grown = server.rss() - before;
      // Without the bound every step 1 queued its own 1.5 MB answer (over 1.3 GB here).
      expect(grown).toBeLessThan(200 * 1024 * 1024);
      flood.ws.terminate();
      writer.close();
    } finally {
      await server.stop();
      rmSync(data, { recursive: true, force: true });
    }
  });
});
