import * as Y from 'yjs';
import { describe, expect, it } from 'vitest';
import type { Role, VersionRow } from './db.ts';
import { restoreVersion } from './routes/history.ts';
import { insertSheet } from './routes/sheets.ts';
import { newSheetDoc, readContent, writeContent } from './sheet-docs.ts';
import { buildServer } from './server.ts';
import { lineChanges, versionMaxSpanMs } from './versions.ts';
import { fakeClock } from './test-helpers.ts';

describe('reading a sheet document', () => {
  // [what is stored in meta, what is read]
  const cases: [Record<string, unknown>, Partial<ReturnType<typeof readContent>>][] = [
    [{}, { title: '', currency: null, units: null }],
    [{ title: 'x'.repeat(250) }, { title: 'x'.repeat(200) }],
    [{ title: 5 }, { title: '' }],
    [{ currency: 'EUR' }, { currency: 'EUR' }],
    [{ currency: 'eur' }, { currency: null }],
    [{ units: 'imperial' }, { units: 'imperial' }],
    [
      { units: '{"distance":"metric","length":"metric","weight":"imperial","volume":"metric","temperature":"metric"}' },
      { units: '{"distance":"metric","length":"metric","weight":"imperial","volume":"metric","temperature":"metric"}' },
    ],
    [{ units: '{"distance":"metric"}' }, { units: null }],
    [{ units: 'nautical' }, { units: null }],
  ];
  it.each(cases)('meta %j reads as %j', (meta, expected) => {
    const doc = newSheetDoc();
    for (const [k, v] of Object.entries(meta)) doc.getMap('meta').set(k, v);
    expect(readContent(doc)).toMatchObject(expected);
  });

  it('keeps only well-formed rate pairs', () => {
    const doc = newSheetDoc();
    const rates = doc.getMap('rates');
    rates.set('EUR/USD', 1.1);
    rates.set('eur/usd', 2);
    rates.set('GBP/USD', -1);
    rates.set('JPY/USD', 'a');
    expect(readContent(doc).rates).toEqual({ 'EUR/USD': 1.1 });
  });
});

describe('writing a sheet document', () => {
  it('emits no update when nothing changes, and merges with a concurrent edit elsewhere', () => {
    const server = newSheetDoc();
    writeContent(server, { title: 'T', body: 'a\nb\nc', currency: 'EUR', rates: { 'EUR/USD': 1.1 } }, { userId: 'u' });
    const client = newSheetDoc();
    Y.applyUpdate(client, Y.encodeStateAsUpdate(server));
    let updates = 0;
    server.on('update', () => updates++);
    writeContent(server, { title: 'T', body: 'a\nb\nc', currency: 'EUR', rates: { 'EUR/USD': 1.1 } }, { userId: 'u' });
    expect(updates).toBe(0);

    // The server rewrites the middle line while the client adds a line at the end.
    writeContent(server, { body: 'a\nB\nc' }, { userId: 'u' });
    client.getText('body').insert(5, '\nd');
    Y.applyUpdate(server, Y.encodeStateAsUpdate(client));
    Y.applyUpdate(client, Y.encodeStateAsUpdate(server));
    expect(server.getText('body').toString()).toBe('a\nB\nc\nd');
    expect(client.getText('body').toString()).toBe('a\nB\nc\nd');
  });
});

describe('versions', () => {
  it.each([
    ['', '', 0, 0],
    ['', 'a\nb', 2, 0],
    ['a\nb', 'a', 0, 1],
    ['a\nb\nc', 'a\nB\nc\nd', 2, 1],
    ['x\nx', 'x', 0, 1],
  ])('%j to %j adds %i and removes %i lines', (before, after, added, removed) => {
    expect(lineChanges(before, after)).toEqual({ added, removed });
  });

  function setup() {
    const clock = fakeClock();
    const { app } = buildServer({ now: clock.now, log: () => {} });
    const db = app.db;
    for (const id of ['ann', 'bob']) {
      db.prepare("INSERT INTO users (id, email, name, avatar_color, created_at) VALUES (?, ?, ?, '#000000', 0)").run(
        id,
        `${id}@x.org`,
        id,
      );
    }
    insertSheet(app, 's', 'ann', clock.now(), { title: 'Plan' });
    db.prepare('INSERT INTO members (sheet_id, user_id, role, joined_at) VALUES (?, ?, ?, 0)').run(
      's',
      'bob',
      'editor' satisfies Role,
    );
    const versions = () =>
      db.prepare<[], VersionRow>("SELECT * FROM versions WHERE sheet_id = 's' ORDER BY created_at, rowid").all();
    return { app, clock, versions };
  }

  it('gathers edits into one version with their editors, and saves a long spell at the span limit', () => {
    const { app, clock, versions } = setup();
    app.docs.write('s', { body: 'rent 1000' }, { userId: 'ann' });
    clock.advance(1000);
    app.docs.write('s', { body: 'rent 1000\nfood 300' }, { userId: 'bob' });
    expect(versions()).toEqual([]);
    app.versions.checkpoint('s');
    expect(versions()).toMatchObject([
      {
        editors: '["ann","bob"]',
        lines_added: 2,
        lines_removed: 0,
        reason: 'edit',
        body: 'rent 1000\nfood 300',
        title: 'Plan',
      },
    ]);

    app.docs.write('s', { body: 'rent 1100\nfood 300' }, { userId: 'bob' });
    clock.advance(versionMaxSpanMs);
    app.docs.write('s', { body: 'rent 1200\nfood 300' }, { userId: 'bob' });
    expect(versions()).toHaveLength(2);
    expect(versions()[1]).toMatchObject({ lines_added: 1, lines_removed: 1, body: 'rent 1200\nfood 300' });
    app.close();
  });

  it('restores a version for everyone, keeping unsaved edits as a version first', () => {
    const { app, clock, versions } = setup();
    app.docs.write('s', { body: 'a' }, { userId: 'ann' });
    app.versions.checkpoint('s');
    const first = versions()[0]!;
    clock.advance(1000);
    app.docs.write('s', { body: 'a\nb', title: 'Plan 2' }, { userId: 'bob' });

    const peer = newSheetDoc();
    Y.applyUpdate(peer, app.docs.stateAsUpdate('s'));
    const sent: Uint8Array[] = [];
    const stop = app.docs.subscribe('s', (u) => sent.push(u));
    restoreVersion(app, 's', first, 'bob');
    stop();

    expect(app.docs.content('s')).toMatchObject({ body: 'a', title: 'Plan' });
    expect(versions().map((v) => [v.reason, v.body, v.restored_from])).toEqual([
      ['edit', 'a', null],
      ['edit', 'a\nb', null],
      ['restore', 'a', first.id],
    ]);
    // Peers holding the document get the restore as ordinary updates.
    for (const u of sent) Y.applyUpdate(peer, u);
    expect(readContent(peer)).toMatchObject({ body: 'a', title: 'Plan' });
    app.close();
  });
});
