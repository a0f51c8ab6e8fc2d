import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import Database from 'better-sqlite3';
import * as Y from 'yjs';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { openDatabase } from './db.ts';
import { SheetDocs } from './sheet-docs.ts';
import { startServer } from './server.ts';
import { startTestModeServer } from './test-controls.ts';

let dir: string;
beforeEach(() => {
  dir = mkdtempSync(join(tmpdir(), 'vorlin-server-'));
});
afterEach(() => {
  rmSync(dir, { recursive: true, force: true });
});

async function call(base: string, method: string, path: string, token?: string, body?: unknown) {
  const res = await fetch(base + path, {
    method,
    headers: {
      ...(token ? { authorization: `Bearer ${token}` } : {}),
      ...(body ? { 'content-type': 'application/json' } : {}),
    },
    body: body ? JSON.stringify(body) : undefined,
  });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : undefined };
}

describe('a file database', () => {
  it('keeps sessions, sheets, tags and PINs across a restart, and stores no secret in clear', async () => {
    const dbPath = join(dir, 'data', 'vorlin.sqlite');
    const lines: string[] = [];
    const first = await startServer({ port: 0, dbPath, log: (l) => lines.push(l) });
    await call(first.apiBase, 'POST', '/auth/email-otp/send-verification-otp', undefined, {
      email: 'keep@example.org',
      type: 'sign-in',
    });
    const code = /: (\d{6})/.exec(lines.join('\n'))![1]!;
    const { body } = await call(first.apiBase, 'POST', '/auth/sign-in/email-otp', undefined, {
      email: 'keep@example.org',
      otp: code,
    });
    const token: string = body.token;
    await call(first.apiBase, 'POST', '/sheets', token, { id: 'kept', title: 'Budget' });
    const tag = (await call(first.apiBase, 'POST', '/tags', token, { name: 'Home' })).body;
    await call(first.apiBase, 'PUT', '/sheets/kept/tags', token, { tagIds: [tag.id] });
    await call(first.apiBase, 'PUT', '/me/lock-pin', token, { pin: '2468' });
    await first.close();

    const raw = new Database(dbPath, { readonly: true });
    const dump = JSON.stringify([
      raw.prepare('SELECT * FROM sessions').all(),
      raw.prepare('SELECT * FROM users').all(),
      raw.prepare('SELECT * FROM codes').all(),
    ]);
    raw.close();
    expect(dump).not.toContain(token);
    expect(dump).not.toContain('2468');
    expect(dump).not.toContain(`"${code}"`);

    const second = await startServer({ port: 0, dbPath, log: () => {} });
    try {
      const list = (await call(second.apiBase, 'GET', '/sheets', token)).body.sheets;
      expect(list).toHaveLength(1);
      expect(list[0]).toMatchObject({ id: 'kept', title: 'Budget', tagIds: [tag.id] });
      expect((await call(second.apiBase, 'POST', '/me/lock-pin/check', token, { pin: '2468' })).status).toBe(200);
    } finally {
      await second.close();
    }
  });

  it('saves gathered edits as a version at shutdown, which the version routes then serve', async () => {
    const dbPath = join(dir, 'v.sqlite');
    const first = await startTestModeServer({ port: 0, dbPath, log: () => {} });
    const { token } = await (
      await fetch(`${first.url}/__test/users`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: '{"email":"v@example.org"}',
      })
    ).json();
    await call(first.apiBase, 'POST', '/sheets', token, { id: 'hist', title: 'Taxes', currency: 'CHF' });
    await first.close();

    const second = await startServer({ port: 0, dbPath, log: () => {} });
    try {
      const { versions } = (await call(second.apiBase, 'GET', '/sheets/hist/versions', token)).body;
      expect(versions).toHaveLength(1);
      expect(versions[0]).toMatchObject({ linesAdded: 0, linesRemoved: 0, reason: 'edit', restoredFrom: null });
      const id = versions[0].id;
      expect((await call(second.apiBase, 'GET', `/sheets/hist/versions/${id}/text`, token)).body).toEqual({
        title: 'Taxes',
        currency: 'CHF',
        rates: {},
        body: '',
      });
      expect((await call(second.apiBase, 'GET', '/sheets/hist/versions/nope/text', token)).status).toBe(404);
      expect(
        (await call(second.apiBase, 'POST', `/sheets/hist/versions/${id}/copy`, token, { id: 'copy1' })).status,
      ).toBe(204);
      expect((await call(second.apiBase, 'GET', '/sheets/copy1', token)).body).toMatchObject({
        title: 'Taxes',
        currency: 'CHF',
        role: 'owner',
      });
      expect(
        (await call(second.apiBase, 'POST', `/sheets/hist/versions/${id}/copy`, token, { id: 'copy1' })).body.error
          .code,
      ).toBe('sheet_exists');
      expect((await call(second.apiBase, 'POST', `/sheets/hist/versions/${id}/restore`, token)).status).toBe(204);
      const after = (await call(second.apiBase, 'GET', '/sheets/hist/versions', token)).body.versions;
      expect(after[0]).toMatchObject({ reason: 'restore', restoredFrom: id });
    } finally {
      await second.close();
    }
  });

  it('keeps a sheet document as merged Yjs updates that a reopened store reads back', () => {
    const dbPath = join(dir, 'docs.sqlite');
    let db = openDatabase(dbPath);
    db.prepare(
      "INSERT INTO users (id, email, name, avatar_color, created_at) VALUES ('u', 'u@x.org', 'U', '#000000', 0)",
    ).run();
    db.prepare("INSERT INTO sheets (id, owner_id, created_at, edited_at) VALUES ('s', 'u', 0, 0)").run();
    let docs = new SheetDocs(db, () => 1000);
    docs.init('s', { title: 'Trip' }, { userId: 'u' });

    // A client edits its own copy and sends the updates, as the live socket will.
    const client = new Y.Doc();
    Y.applyUpdate(client, docs.stateAsUpdate('s'));
    client.on('update', (u: Uint8Array) => docs.applyUpdate('s', u, { userId: 'u' }));
    for (let i = 0; i < 250; i++) client.getText('body').insert(client.getText('body').length, `line ${i}\n`);
    client.getMap('rates').set('EUR/USD', 1.1);
    const rows = (db.prepare("SELECT COUNT(*) AS n FROM sheet_updates WHERE sheet_id = 's'").get() as { n: number }).n;
    expect(rows).toBeLessThan(200);
    docs.close();
    db.close();

    db = openDatabase(dbPath);
    docs = new SheetDocs(db, () => 2000);
    const content = docs.content('s');
    expect(content.title).toBe('Trip');
    expect(content.body).toBe(client.getText('body').toString());
    expect(content.rates).toEqual({ 'EUR/USD': 1.1 });
    // The reopened document is the same Yjs state: the client lacks nothing and neither does it.
    expect(Y.encodeStateVector(docs.doc('s'))).toEqual(Y.encodeStateVector(client));
    const summary = db.prepare("SELECT title, line_count, preview FROM sheets WHERE id = 's'").get();
    expect(summary).toEqual({ title: 'Trip', line_count: 251, preview: 'line 0\nline 1\nline 2' });
    docs.close();
    db.close();
  });
});
