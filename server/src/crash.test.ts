// The server killed (SIGKILL) again and again while two people type: the database stays sound
// and every edit one of them received from the other is there after the restart.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import Database from 'better-sqlite3';
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { startChildServer, type ChildServer } from './testing/child-server.ts';
import { RawPeer, seeded } from './testing/raw-peer.ts';

const rounds = 10;
const seed = 20_260_105;

/** A random edit of the peer's text: mostly typing, sometimes a deletion or a new line. */
function typeSomething(peer: RawPeer, random: () => number): void {
  peer.edit((doc) => {
    const text = doc.getText('body');
    const at = Math.floor(random() * (text.length + 1));
    const roll = random();
    if (roll < 0.15 && text.length > 0) text.delete(Math.min(at, text.length - 1), 1 + Math.floor(random() * 3));
    else if (roll < 0.25) text.insert(at, '\n');
    else text.insert(at, 'abcdefghij '.slice(Math.floor(random() * 10)).slice(0, 1 + Math.floor(random() * 4)));
  });
}

/** Whether the document already holds every change of the update (applying it changes nothing). */
function holds(state: Uint8Array, update: Uint8Array): boolean {
  const copy = new Y.Doc();
  Y.applyUpdate(copy, state);
  let changed = false;
  copy.on('update', () => (changed = true));
  Y.applyUpdate(copy, update);
  copy.destroy();
  return !changed;
}

describe('kill -9 while two peers type', () => {
  it(`loses no edit another peer received, over ${rounds} seeded rounds`, async () => {
    const random = seeded(seed);
    const dir = mkdtempSync(join(tmpdir(), 'vorlin-crash-'));
    const dbPath = join(dir, 'vorlin.sqlite');
    let server: ChildServer | undefined = await startChildServer(dir);
    try {
      const token = await server.signIn('typist@example.org');
      const made = await fetch(`${server.apiBase}/sheets`, {
        method: 'POST',
        headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
        body: JSON.stringify({ id: 'crash' }),
      });
      expect(made.status).toBe(200);
      const received: Uint8Array[] = [];
      for (let round = 0; round < rounds; round++) {
        server ??= await startChildServer(dir);
        const peers = [
          await RawPeer.open(server.liveUrl('crash'), token),
          await RawPeer.open(server.liveUrl('crash'), token),
        ];
        for (const p of peers) {
          p.sendStep1();
          await p.synced;
        }
        const before = peers.map((p) => p.received.length);
        const typing = 40 + Math.floor(random() * 160);
        for (let i = 0; i < typing; i++) {
          typeSomething(peers[Math.floor(random() * 2)]!, random);
          if (random() < 0.3) await new Promise((r) => setImmediate(r));
        }
        // Killed while frames are still on their way.
        await new Promise((r) => setTimeout(r, Math.floor(random() * 30)));
        await server.kill();
        server = undefined;
        peers.forEach((p, i) => received.push(...p.received.slice(before[i])));
        for (const p of peers) p.ws.terminate();

        const db = new Database(dbPath, { readonly: true });
        expect(db.pragma('integrity_check', { simple: true })).toBe('ok');
        db.close();
      }

      server = await startChildServer(dir);
      const reader = await RawPeer.open(server.liveUrl('crash'), token);
      reader.sendStep1(new Uint8Array([0]));
      await reader.synced;
      const state = Y.encodeStateAsUpdate(reader.doc);
      expect(received.length).toBeGreaterThan(rounds);
      expect(received.filter((u) => !holds(state, u))).toEqual([]);
      // The plain fields caught up with the stored updates on the start after the crash.
      const sheet = (await (
        await fetch(`${server.apiBase}/sheets/crash`, { headers: { authorization: `Bearer ${token}` } })
      ).json()) as { preview: string; lineCount: number };
      const body = reader.doc.getText('body').toString();
      expect(sheet.lineCount).toBe(body === '' ? 0 : body.split('\n').length);
      reader.close();
    } finally {
      await server?.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  }, 120_000);
});
