import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { startServer } from './server.ts';
import { fakeClock, testServer, type TestServer } from './test-helpers.ts';
import { RawPeer } from './testing/raw-peer.ts';

/** Every file of ours that a module loads, directly or through others (type-only imports left out). */
function loadedFiles(entry: string): Set<string> {
  const seen = new Set<string>();
  const visit = (file: string) => {
    if (seen.has(file)) return;
    seen.add(file);
    const source = readFileSync(file, 'utf8');
    for (const m of source.matchAll(/^import\s+(type\s+)?[^'"]*?from\s+'(\.{1,2}\/[^']+)'/gm)) {
      if (!m[1]) visit(resolve(dirname(file), m[2]!));
    }
  };
  visit(entry);
  return seen;
}

describe('outside test mode', () => {
  it('the server that `npm run server` starts never loads the test controls', () => {
    const here = dirname(fileURLToPath(import.meta.url));
    const loaded = loadedFiles(resolve(here, 'main.ts'));
    expect(loaded).toContain(resolve(here, 'server.ts'));
    expect(loaded).toContain(resolve(here, 'live.ts'));
    expect(loaded).not.toContain(resolve(here, 'test-controls.ts'));
    expect(loaded).not.toContain(resolve(here, 'test-helpers.ts'));
    // Nor the test identity provider, nor the check of its tokens.
    expect([...loaded].filter((f) => f.includes('/testing/'))).toEqual([]);
  });

  it.each([
    ['POST', '/__test/reset'],
    ['POST', '/__test/users'],
    ['GET', '/__test/otp?email=a@b.c'],
    ['POST', '/__test/faults'],
    ['DELETE', '/__test/faults'],
    ['GET', '/__test/requests'],
    ['DELETE', '/__test/requests'],
    ['POST', '/__test/first-pin-code'],
    ['POST', '/__test/versions/save'],
  ])('%s %s is not there', async (method, path) => {
    const lines: string[] = [];
    const server = await startServer({ port: 0, dbPath: ':memory:', log: (l) => lines.push(l) });
    try {
      const res = await fetch(server.url + path, {
        method,
        headers: { 'content-type': 'application/json' },
        body: method === 'GET' ? undefined : '{"email":"a@b.c","path":"/me"}',
      });
      expect(res.status).toBe(404);
    } finally {
      await server.close();
    }
  });

  it('still writes the sign-in code to the log', async () => {
    const lines: string[] = [];
    const server = await startServer({ port: 0, dbPath: ':memory:', log: (l) => lines.push(l) });
    try {
      await fetch(`${server.apiBase}/auth/email-otp/send-verification-otp`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ email: 'a@b.cd', type: 'sign-in' }),
      });
      expect(lines.join('\n')).toMatch(/sign-in code for a@b\.cd: \d{6}/);
    } finally {
      await server.close();
    }
  });
});

describe('in test mode', () => {
  let t: TestServer;
  let clock: ReturnType<typeof fakeClock>;
  beforeEach(async () => {
    clock = fakeClock();
    t = await testServer({ now: clock.now });
  });
  afterEach(async () => {
    await t.server.close();
  });

  const fault = (f: Record<string, unknown>) => t.control('POST', '/__test/faults', f);

  it('answers a fault with its status, JSON and Retry-After, then the real route once used up', async () => {
    await fault({
      method: 'GET',
      path: '/rates',
      status: 429,
      json: { error: { code: 'rate_limited' } },
      retryAfter: 'soon',
      times: 1,
    });
    const faulty = await fetch(`${t.server.apiBase}/rates`);
    expect([faulty.status, faulty.headers.get('retry-after'), await faulty.json()]).toEqual([
      429,
      'soon',
      { error: { code: 'rate_limited' } },
    ]);
    expect((await fetch(`${t.server.apiBase}/rates`)).status).toBe(200);
  });

  it('answers a non-JSON body with its content type, and empty answers', async () => {
    await fault({ path: '/sheets', status: 200, text: '<html>proxy</html>' });
    const html = await fetch(`${t.server.apiBase}/sheets`);
    expect([html.status, html.headers.get('content-type'), await html.text()]).toEqual([
      200,
      'text/html; charset=utf-8',
      '<html>proxy</html>',
    ]);
    await t.control('DELETE', '/__test/faults');
    await fault({ path: '/tags*', status: 204, text: 'ignored' });
    const empty = await fetch(`${t.server.apiBase}/tags/order`, { method: 'PUT' });
    expect([empty.status, await empty.text()]).toEqual([204, '']);
    await fault({ path: '/me', status: 503 });
    const bare = await fetch(`${t.server.apiBase}/me`);
    expect([bare.status, await bare.text()]).toEqual([503, '']);
  });

  it('matches by method and by prefix only where asked', async () => {
    await fault({ method: 'POST', path: '/sheets/*', status: 500 });
    const { token } = await t.user('a@example.org');
    const auth = { authorization: `Bearer ${token}` };
    expect((await fetch(`${t.server.apiBase}/sheets/x/trash`, { method: 'POST', headers: auth })).status).toBe(500);
    expect((await fetch(`${t.server.apiBase}/sheets/x`, { headers: auth })).status).toBe(404);
    expect(
      (
        await fetch(`${t.server.apiBase}/sheets`, {
          method: 'POST',
          headers: { ...auth, 'content-type': 'application/json' },
          body: '{"id":"x"}',
        })
      ).status,
    ).toBe(200);
  });

  it('delays, hangs and drops', async () => {
    await fault({ path: '/rates', delayMs: 150, times: 1 });
    const start = Date.now();
    expect((await fetch(`${t.server.apiBase}/rates`)).status).toBe(200);
    expect(Date.now() - start).toBeGreaterThanOrEqual(140);

    await fault({ path: '/me', hang: true, times: 1 });
    const hung = fetch(`${t.server.apiBase}/me`, { signal: AbortSignal.timeout(300) });
    await expect(hung).rejects.toThrow();

    await fault({ path: '/tags', drop: true, times: 1 });
    await expect(fetch(`${t.server.apiBase}/tags`)).rejects.toThrow();
  });

  it('logs each API request with its headers and body, and forgets them on request', async () => {
    const { token } = await t.user('log@example.org');
    await fetch(`${t.server.apiBase}/tags`, {
      method: 'POST',
      headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json', 'x-yuxo-device': '%7B%7D' },
      body: '{"name":"Work"}',
    });
    await fetch(`${t.server.apiBase}/search?q=a%20b%2Fc`, { headers: { authorization: `Bearer ${token}` } });
    const log = await t.control('GET', '/__test/requests');
    expect(log).toHaveLength(2);
    expect(log[0]).toMatchObject({ method: 'POST', path: '/tags', body: { name: 'Work' } });
    expect(log[0].headers).toMatchObject({
      authorization: `Bearer ${token}`,
      'content-type': 'application/json',
      'x-yuxo-device': '%7B%7D',
    });
    expect(log[1]).toMatchObject({ method: 'GET', path: '/search?q=a%20b%2Fc', body: null });
    await t.control('DELETE', '/__test/requests');
    expect(await t.control('GET', '/__test/requests')).toEqual([]);
  });

  it('reset forgets users, sheets, faults and codes', async () => {
    const { token } = await t.user('r@example.org');
    await fault({ path: '/rates', status: 500 });
    await t.control('POST', '/__test/reset');
    expect((await fetch(`${t.server.apiBase}/me`, { headers: { authorization: `Bearer ${token}` } })).status).toBe(401);
    expect((await fetch(`${t.server.apiBase}/rates`)).status).toBe(200);
  });

  it('the first-PIN switch: a first PIN wants a code; a given code is checked before anything else', async () => {
    const { token } = await t.user('first@example.org');
    const setPin = async (body: Record<string, string>) => {
      const answer = await t.call('PUT', '/me/lock-pin', { body, token });
      return answer.status === 200 ? 'set' : `${answer.status} ${answer.body.error.code}`;
    };
    await t.control('POST', '/__test/first-pin-code', { required: true });
    expect(await setPin({ pin: '1234' })).toBe('403 code_required');
    expect(await setPin({ pin: '1234', code: '123456' })).toBe('400 code_expired');
    await t.call('POST', '/me/unlock-code', { token });
    const { code } = await t.control('GET', '/__test/otp?email=first@example.org');
    const wrong = code === '000000' ? '111111' : '000000';
    expect(await setPin({ pin: '1234', code: wrong })).toBe('400 wrong_code');
    expect(await setPin({ pin: '1234', code })).toBe('set');
    // With a PIN set the switch has nothing to say: a code is still checked before "pin_exists".
    expect(await setPin({ pin: '5678' })).toBe('409 pin_exists');
    expect(await setPin({ pin: '5678', code: wrong })).toBe('400 code_expired');
    clock.advance(31_000);
    await t.call('POST', '/me/unlock-code', { token });
    const next = (await t.control('GET', '/__test/otp?email=first@example.org')).code;
    expect(await setPin({ pin: '5678', code: next === '000000' ? '111111' : '000000' })).toBe('400 wrong_code');
    // Reset turns the switch off again.
    await t.control('POST', '/__test/reset');
    const other = await t.user('second@example.org');
    expect((await t.call('PUT', '/me/lock-pin', { body: { pin: '1234' }, token: other.token })).status).toBe(200);
  });

  it('saves a sheet’s gathered edits as a version at once, and nothing when there are none', async () => {
    const { token, user } = await t.user('v@example.org');
    expect((await t.call('POST', '/sheets', { body: { id: 'V1', title: 'Trip' }, token })).status).toBe(200);
    const save = async () => (await t.control('POST', '/__test/versions/save', { sheetId: 'V1' })).versionId;
    // Making the sheet gathered its first state; once saved, nothing is left to save.
    await save();
    expect(await save()).toBeNull();
    const before = (await t.call('GET', '/sheets/V1/versions', { token })).body.versions.length;
    const peer = await RawPeer.open(`${t.server.apiBase.replace(/^http/, 'ws')}/sheets/V1/live`, token);
    peer.sendStep1();
    await peer.synced;
    peer.edit((doc) => doc.getText('body').insert(0, 'rent 1200\nfood 300'));
    const listed = async () => (await t.call('GET', '/sheets/V1/versions', { token })).body.versions;
    // The edit reaches the server, which gathers it for the quiet minute that has not passed.
    await expect.poll(async () => (await listed()).length === before && (await save()) !== null).toBe(true);
    const [version] = await listed();
    expect(await listed()).toHaveLength(before + 1);
    expect(version).toMatchObject({ editors: [user.id], linesAdded: 2, linesRemoved: 0, reason: 'edit' });
    expect((await t.call('GET', `/sheets/V1/versions/${version.id}/text`, { token })).body.body).toBe(
      'rent 1200\nfood 300',
    );
    expect(await save()).toBeNull();
    peer.close();
  });

  it('close ends a hanging request', async () => {
    await fault({ path: '/me', hang: true });
    const hung = fetch(`${t.server.apiBase}/me`);
    await new Promise((r) => setTimeout(r, 50));
    await t.server.close();
    await expect(hung).rejects.toThrow();
  });
});
