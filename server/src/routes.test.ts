import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fakeClock, testServer, type TestServer } from './test-helpers.ts';

let t: TestServer;
let clock: ReturnType<typeof fakeClock>;

beforeEach(async () => {
  clock = fakeClock();
  t = await testServer({ now: clock.now });
});
afterEach(async () => {
  await t.server.close();
});

async function signInByCode(email: string): Promise<string> {
  expect(
    (await t.call('POST', '/auth/email-otp/send-verification-otp', { body: { email, type: 'sign-in' } })).status,
  ).toBe(200);
  const { code } = await t.control('GET', `/__test/otp?email=${encodeURIComponent(email)}`);
  const answer = await t.call('POST', '/auth/sign-in/email-otp', { body: { email, otp: code } });
  expect(answer.status).toBe(200);
  return answer.body.token;
}

describe('sign-in by e-mailed code', () => {
  it('writes the code to the log and signs in with it, making the user once', async () => {
    const token = await signInByCode('Ann@Example.org');
    expect(t.lines.some((l) => /ann@example\.org: \d{6}/.test(l))).toBe(true);
    const me = await t.call('GET', '/me', { token });
    expect(me.body).toMatchObject({
      user: { email: 'ann@example.org', username: null },
      preference: null,
      hasLockPin: false,
      signInWith: ['email'],
    });
    clock.advance(60_000);
    const again = await signInByCode('ann@example.org');
    expect((await t.call('GET', '/me', { token: again })).body.user.id).toBe(me.body.user.id);
  });

  it('writes control characters of an address to the log as escapes, never raw', async () => {
    const email = 'eve\u001b[2j\u001b]0;owned\u0007\u009b@example.org';
    const sent = await t.call('POST', '/auth/email-otp/send-verification-otp', { body: { email, type: 'sign-in' } });
    expect(sent.status).toBe(200);
    const line = t.lines.find((l) => l.includes('code for eve'))!;
    expect(line).toMatch(/^sign-in code for eve\\u001b\[2j\\u001b\]0;owned\\u0007\\u009b@example\.org: \d{6} /);
    // eslint-disable-next-line no-control-regex -- no raw control character may reach the log
    expect(t.lines.join('\n')).not.toMatch(/[\u0000-\u0009\u000b-\u001f\u007f-\u009f]/);
  });

  it('refuses a second code within 30 s with resend_too_soon and a Retry-After', async () => {
    await t.call('POST', '/auth/email-otp/send-verification-otp', {
      body: { email: 'b@example.org', type: 'sign-in' },
    });
    clock.advance(10_000);
    const again = await t.call('POST', '/auth/email-otp/send-verification-otp', {
      body: { email: 'b@example.org', type: 'sign-in' },
    });
    expect(again.status).toBe(429);
    expect(again.body.error.code).toBe('resend_too_soon');
    expect(again.headers.get('retry-after')).toBe('20');
  });

  it('answers wrong, expired and exhausted codes with their codes', async () => {
    const email = 'c@example.org';
    const send = () => t.call('POST', '/auth/email-otp/send-verification-otp', { body: { email, type: 'sign-in' } });
    const enter = (otp: string) => t.call('POST', '/auth/sign-in/email-otp', { body: { email, otp } });
    await send();
    const { code } = await t.control('GET', `/__test/otp?email=${email}`);
    const wrong = code === '000000' ? '111111' : '000000';
    for (let i = 0; i < 3; i++) expect((await enter(wrong)).body.error.code).toBe('INVALID_OTP');
    const exhausted = await enter(code);
    expect([exhausted.status, exhausted.body.error.code]).toEqual([403, 'TOO_MANY_ATTEMPTS']);

    clock.advance(31_000);
    await send();
    const fresh = (await t.control('GET', `/__test/otp?email=${email}`)).code;
    clock.advance(5 * 60_000);
    expect((await enter(fresh)).body.error.code).toBe('OTP_EXPIRED');
  });

  it('limits codes per hour with rate_limited', async () => {
    const email = 'd@example.org';
    for (let i = 0; i < 10; i++) {
      expect(
        (await t.call('POST', '/auth/email-otp/send-verification-otp', { body: { email, type: 'sign-in' } })).status,
      ).toBe(200);
      clock.advance(31_000);
    }
    const eleventh = await t.call('POST', '/auth/email-otp/send-verification-otp', {
      body: { email, type: 'sign-in' },
    });
    expect(eleventh.body.error.code).toBe('rate_limited');
    expect(Number(eleventh.headers.get('retry-after'))).toBeGreaterThan(0);
  });

  it('ends the session at sign-out, and get-session follows it', async () => {
    const { token } = await t.user('e@example.org');
    expect((await t.call('GET', '/auth/get-session', { token })).body.user.email).toBe('e@example.org');
    expect((await t.call('POST', '/auth/sign-out', { body: {}, token })).status).toBe(200);
    expect((await t.call('GET', '/me', { token })).status).toBe(401);
    expect((await t.call('GET', '/auth/get-session', { token })).body.user).toBeNull();
  });

  it('refuses social sign-in it cannot verify', async () => {
    const answer = await t.call('POST', '/auth/sign-in/social', {
      body: { provider: 'google', idToken: { token: 'x', nonce: 'n' } },
    });
    expect(answer.status).toBe(501);
  });
});

describe('authorization', () => {
  // Every route that holds a user's data refuses a missing or unknown token with 401.
  const routes: [string, string][] = [
    ['GET', '/me'],
    ['PATCH', '/me'],
    ['PATCH', '/me/preferences'],
    ['PUT', '/me/lock-pin'],
    ['POST', '/me/lock-pin/check'],
    ['POST', '/me/unlock-code'],
    ['GET', '/devices'],
    ['PUT', '/push-token'],
    ['GET', '/sheets'],
    ['POST', '/sheets'],
    ['PATCH', '/sheets/x/me'],
    ['GET', '/trash'],
    ['GET', '/search?q=a'],
    ['GET', '/tags'],
    ['GET', '/links/abcdefghijkl'],
    ['POST', '/auth/delete-user'],
    ['GET', '/usernames/someone'],
  ];
  it.each(routes)('%s %s needs a token', async (method, path) => {
    const body = method === 'GET' ? undefined : {};
    expect((await t.call(method, path, { body })).status).toBe(401);
    expect((await t.call(method, path, { body, token: 'not-a-token' })).status).toBe(401);
  });

  it('checks the role of the caller on every sheet route', async () => {
    const owner = await t.user('owner@example.org');
    const editor = await t.user('editor@example.org');
    const viewer = await t.user('viewer@example.org');
    const stranger = await t.user('stranger@example.org');
    await t.call('POST', '/sheets', { body: { id: 'S1', title: 'Shared' }, token: owner.token });
    for (const [who, role] of [
      [editor, 'editor'],
      [viewer, 'viewer'],
    ] as const) {
      const link = await t.call('POST', '/sheets/S1/links', { body: { role }, token: owner.token });
      expect((await t.call('POST', `/links/${link.body.token}/join`, { token: who.token })).body).toEqual({
        sheetId: 'S1',
      });
    }
    const tokens = { owner: owner.token, editor: editor.token, viewer: viewer.token, stranger: stranger.token };
    // [method, path, body, the status for owner, editor, viewer, stranger]; to a stranger a sheet
    // that exists answers as one that does not, so ids cannot be probed
    const table: [string, string, unknown, number, number, number, number][] = [
      ['GET', '/sheets/S1', undefined, 200, 200, 200, 404],
      ['GET', '/sheets/S1/members', undefined, 200, 200, 200, 404],
      ['GET', '/sheets/S1/links', undefined, 200, 200, 403, 404],
      ['POST', '/sheets/S1/links', { role: 'viewer' }, 200, 200, 403, 404],
      ['PATCH', `/sheets/S1/members/${viewer.user.id}`, { role: 'viewer' }, 204, 403, 403, 404],
      ['GET', '/sheets/S1/versions', undefined, 200, 200, 200, 404],
      ['PATCH', '/sheets/S1/me', { pinned: true }, 204, 204, 204, 404],
      ['PUT', '/sheets/S1/tags', { tagIds: [] }, 204, 204, 204, 404],
      ['POST', '/sheets/S1/trash', undefined, 204, 403, 403, 404],
      ['GET', '/sheets/nope', undefined, 404, 404, 404, 404],
    ];
    for (const [method, path, body, ...expected] of table) {
      const got = [];
      for (const who of ['owner', 'editor', 'viewer', 'stranger'] as const) {
        got.push((await t.call(method, path, { body, token: tokens[who] })).status);
      }
      expect([method, path, ...got]).toEqual([method, path, ...expected]);
    }
    // Trashed by the owner: members see 410 and it leaves their lists.
    expect((await t.call('GET', '/sheets/S1', { token: editor.token })).status).toBe(410);
    expect((await t.call('GET', '/sheets', { token: editor.token })).body.sheets).toEqual([]);
  });
});

describe('sheets', () => {
  it('creates a sheet from the pending list with its age, and a re-send is no conflict', async () => {
    const { token, user } = await t.user('f@example.org', 'Fay');
    const made = await t.call('POST', '/sheets', {
      body: { id: 'p-1', title: 'Rent', currency: 'EUR', age: 60_000 },
      token,
    });
    expect(made.status).toBe(200);
    const list = (await t.call('GET', '/sheets', { token })).body.sheets;
    expect(list).toHaveLength(1);
    expect(list[0]).toMatchObject({
      id: 'p-1',
      title: 'Rent',
      currency: 'EUR',
      rates: {},
      role: 'owner',
      ownerId: user.id,
      createdAt: clock.now() - 60_000,
      editedAt: clock.now() - 60_000,
      pinnedAt: null,
      locked: false,
      tagIds: [],
      members: [{ userId: user.id, name: 'Fay', role: 'owner' }],
    });
    expect((await t.call('POST', '/sheets', { body: { id: 'p-1' }, token })).status).toBe(200);
    const other = await t.user('g@example.org');
    expect((await t.call('POST', '/sheets', { body: { id: 'p-1' }, token: other.token })).body.error.code).toBe(
      'sheet_exists',
    );
  });

  it.each([
    [{ id: 'bad id' }, 'invalid_id'],
    [{ id: '' }, 'invalid_id'],
    [{ id: 'ok', currency: 'eur' }, 'invalid_currency'],
    [{ id: 'ok', age: -1 }, 'invalid_age'],
    [{ id: 'ok', title: 'x'.repeat(201) }, 'invalid_title'],
  ])('refuses the body %j with %s', async (body, code) => {
    const { token } = await t.user('h@example.org');
    const answer = await t.call('POST', '/sheets', { body, token });
    expect([answer.status, answer.body.error.code]).toEqual([400, code]);
  });

  it('keeps pin, lock and opened per member', async () => {
    const { token } = await t.user('i@example.org');
    await t.call('POST', '/sheets', { body: { id: 'S' }, token });
    await t.call('PATCH', '/sheets/S/me', { body: { pinned: true }, token });
    clock.advance(1000);
    await t.call('PATCH', '/sheets/S/me', { body: { locked: true }, token });
    await t.call('PATCH', '/sheets/S/me', { body: { opened: true }, token });
    const item = (await t.call('GET', '/sheets/S', { token })).body;
    expect(item).toMatchObject({ pinnedAt: clock.now() - 1000, locked: true, openedAt: clock.now() });
    expect((await t.call('PATCH', '/sheets/S/me', { body: {}, token })).status).toBe(400);
    expect((await t.call('PATCH', '/sheets/S/me', { body: { pinned: 'yes' }, token })).status).toBe(400);
  });

  it('moves to the Trash, restores, purges and deletes', async () => {
    const { token } = await t.user('j@example.org');
    await t.call('POST', '/sheets', { body: { id: 'T', title: 'Old' }, token });
    expect((await t.call('POST', '/sheets/T/restore', { token })).body.error.code).toBe('not_in_trash');
    await t.call('POST', '/sheets/T/trash', { token });
    const trash = (await t.call('GET', '/trash', { token })).body.sheets;
    expect(trash).toEqual([
      {
        id: 'T',
        title: 'Old',
        createdAt: clock.now(),
        tagIds: [],
        deletedAt: clock.now(),
        purgeAt: clock.now() + 30 * 86_400_000,
      },
    ]);
    expect((await t.call('POST', '/sheets/T/restore', { token })).status).toBe(204);
    expect((await t.call('GET', '/sheets', { token })).body.sheets).toHaveLength(1);

    await t.call('POST', '/sheets/T/trash', { token });
    clock.advance(30 * 86_400_000);
    expect((await t.call('GET', '/trash', { token })).body.sheets).toEqual([]);
    expect((await t.call('POST', '/sheets/T/restore', { token })).body.error.code).toBe('not_in_trash');

    await t.call('POST', '/sheets', { body: { id: 'U' }, token });
    await t.call('POST', '/sheets/U/trash', { token });
    expect((await t.call('DELETE', '/trash', { token })).status).toBe(204);
    expect((await t.call('GET', '/sheets/U', { token })).status).toBe(404);
  });

  it('lets members leave but not the owner', async () => {
    const owner = await t.user('k@example.org');
    const other = await t.user('l@example.org');
    await t.call('POST', '/sheets', { body: { id: 'L' }, token: owner.token });
    const link = (await t.call('POST', '/sheets/L/links', { body: { role: 'editor' }, token: owner.token })).body;
    await t.call('POST', `/links/${link.token}/join`, { token: other.token });
    expect((await t.call('DELETE', '/sheets/L/me', { token: owner.token })).body.error.code).toBe('owner_cannot_leave');
    expect((await t.call('DELETE', '/sheets/L/me', { token: other.token })).status).toBe(204);
    expect((await t.call('GET', '/sheets/L', { token: other.token })).status).toBe(403);
  });

  it('searches titles and lines of the caller’s unlocked sheets', async () => {
    const { token } = await t.user('m@example.org');
    await t.call('POST', '/sheets', { body: { id: 'A', title: 'Groceries' }, token });
    await t.call('POST', '/sheets', { body: { id: 'B', title: 'Hidden groceries' }, token });
    await t.call('PATCH', '/sheets/B/me', { body: { locked: true }, token });
    const other = await t.user('n@example.org');
    await t.call('POST', '/sheets', { body: { id: 'C', title: 'groceries of someone else' }, token: other.token });
    expect((await t.call('GET', '/search?q=GROC', { token })).body.results).toEqual([
      { sheetId: 'A', line: null, snippet: 'Groceries', title: 'Groceries' },
    ]);
    expect((await t.call('GET', '/search?q=%20', { token })).body.results).toEqual([]);
  });
});

describe('sharing', () => {
  it('makes one link per role, previews it, joins without lowering a role, and stops it', async () => {
    const owner = await t.user('o@example.org', 'Olga');
    const guest = await t.user('p@example.org');
    await t.call('POST', '/sheets', { body: { id: 'Q', title: 'Trip' }, token: owner.token });
    const editorLink = (await t.call('POST', '/sheets/Q/links', { body: { role: 'editor' }, token: owner.token })).body;
    expect(editorLink.token).toMatch(/^[A-Za-z0-9_-]{10,}$/);
    expect(editorLink.url).toBe(`${t.server.url}/s/${editorLink.token}`);
    expect((await t.call('POST', '/sheets/Q/links', { body: { role: 'editor' }, token: owner.token })).body).toEqual(
      editorLink,
    );
    const viewerLink = (await t.call('POST', '/sheets/Q/links', { body: { role: 'viewer' }, token: owner.token })).body;
    expect((await t.call('GET', '/sheets/Q/links', { token: owner.token })).body).toHaveLength(2);

    expect((await t.call('GET', `/links/${editorLink.token}`, { token: guest.token })).body).toEqual({
      title: 'Trip',
      createdAt: clock.now(),
      owner: { name: 'Olga' },
      memberCount: 1,
    });
    await t.call('POST', `/links/${editorLink.token}/join`, { token: guest.token });
    await t.call('POST', `/links/${viewerLink.token}/join`, { token: guest.token });
    expect((await t.call('GET', '/sheets/Q', { token: guest.token })).body.role).toBe('editor');

    expect((await t.call('DELETE', `/sheets/Q/links/${editorLink.token}`, { token: guest.token })).status).toBe(403);
    expect((await t.call('DELETE', `/sheets/Q/links/${editorLink.token}`, { token: owner.token })).status).toBe(204);
    const gone = await t.call('GET', `/links/${editorLink.token}`, { token: guest.token });
    expect([gone.status, gone.body.error.code]).toEqual([404, 'link_not_found']);
  });

  it('lets the owner change roles and remove members, never the owner', async () => {
    const owner = await t.user('q@example.org');
    const guest = await t.user('r@example.org');
    await t.call('POST', '/sheets', { body: { id: 'R' }, token: owner.token });
    const link = (await t.call('POST', '/sheets/R/links', { body: { role: 'viewer' }, token: owner.token })).body;
    await t.call('POST', `/links/${link.token}/join`, { token: guest.token });
    expect(
      (await t.call('PATCH', `/sheets/R/members/${guest.user.id}`, { body: { role: 'editor' }, token: owner.token }))
        .status,
    ).toBe(204);
    expect(
      (await t.call('PATCH', `/sheets/R/members/${guest.user.id}`, { body: { role: 'owner' }, token: owner.token }))
        .status,
    ).toBe(400);
    expect(
      (await t.call('PATCH', `/sheets/R/members/${owner.user.id}`, { body: { role: 'viewer' }, token: owner.token }))
        .status,
    ).toBe(409);
    const members = (await t.call('GET', '/sheets/R/members', { token: guest.token })).body;
    expect(members.map((m: { userId: string; role: string }) => [m.userId, m.role])).toEqual([
      [owner.user.id, 'owner'],
      [guest.user.id, 'editor'],
    ]);
    expect((await t.call('DELETE', `/sheets/R/members/${guest.user.id}`, { token: owner.token })).status).toBe(204);
    expect((await t.call('GET', '/sheets/R', { token: guest.token })).status).toBe(403);
  });
});

describe('tags', () => {
  it('creates, refuses duplicates by case, renames, orders and deletes tags, also from sheets', async () => {
    const { token } = await t.user('s@example.org');
    const a = (await t.call('POST', '/tags', { body: { name: 'Work' }, token })).body;
    const b = (await t.call('POST', '/tags', { body: { name: 'Home' }, token })).body;
    expect([a.position, b.position]).toEqual([0, 1]);
    expect((await t.call('POST', '/tags', { body: { name: 'work' }, token })).body.error.code).toBe('tag_exists');
    expect((await t.call('PATCH', `/tags/${b.id}`, { body: { name: 'WORK' }, token })).body.error.code).toBe(
      'tag_exists',
    );
    expect((await t.call('PATCH', `/tags/${b.id}`, { body: { name: 'House' }, token })).status).toBe(204);
    expect((await t.call('PUT', '/tags/order', { body: { ids: [b.id, a.id] }, token })).status).toBe(204);
    expect((await t.call('GET', '/tags', { token })).body).toEqual([
      { id: b.id, name: 'House', position: 0 },
      { id: a.id, name: 'Work', position: 1 },
    ]);
    await t.call('POST', '/sheets', { body: { id: 'X' }, token });
    expect((await t.call('PUT', '/sheets/X/tags', { body: { tagIds: [a.id, b.id] }, token })).status).toBe(204);
    const other = await t.user('t@example.org');
    const foreign = (await t.call('POST', '/tags', { body: { name: 'Theirs' }, token: other.token })).body;
    expect((await t.call('PUT', '/sheets/X/tags', { body: { tagIds: [foreign.id] }, token })).body.error.code).toBe(
      'unknown_tag',
    );
    await t.call('DELETE', `/tags/${a.id}`, { token });
    expect((await t.call('GET', '/sheets/X', { token })).body.tagIds).toEqual([b.id]);
  });
});

describe('account', () => {
  it('sets name and username with their refusals', async () => {
    const { token } = await t.user('u@example.org');
    const other = await t.user('v@example.org');
    expect((await t.call('PATCH', '/me', { body: { name: ' Una ', username: 'una_1' }, token })).body).toMatchObject({
      name: 'Una',
      username: 'una_1',
    });
    expect((await t.call('PATCH', '/me', { body: { username: 'UNA_1' }, token: other.token })).body.error.code).toBe(
      'username_taken',
    );
    expect((await t.call('PATCH', '/me', { body: { username: 'a b' }, token: other.token })).body.error.code).toBe(
      'invalid_username',
    );
    expect((await t.call('GET', `/usernames/${encodeURIComponent('Una_1')}`, { token: other.token })).body).toEqual({
      available: false,
    });
    expect((await t.call('GET', '/usernames/free_name', { token: other.token })).body).toEqual({ available: true });
  });

  it('merges preferences and answers the whole record', async () => {
    const { token } = await t.user('w@example.org');
    const first = await t.call('PATCH', '/me/preferences', {
      body: {
        currency: 'EUR',
        units: { distance: 'metric', length: 'metric', weight: 'imperial', volume: 'metric', temperature: 'metric' },
      },
      token,
    });
    expect(first.body).toMatchObject({
      currency: 'EUR',
      numberFormat: '1,234.56',
      appearance: 'system',
      notifySharedEdits: true,
      updatedAt: clock.now(),
    });
    const second = await t.call('PATCH', '/me/preferences', { body: { appearance: 'dark' }, token });
    expect(second.body).toMatchObject({ currency: 'EUR', appearance: 'dark' });
    expect((await t.call('PATCH', '/me/preferences', { body: { numberFormat: '1;234' }, token })).body.error.code).toBe(
      'invalid_preferences',
    );
    expect((await t.call('GET', '/me', { token })).body.preference.appearance).toBe('dark');
  });

  it('stores an avatar and serves it at its address', async () => {
    const { token } = await t.user('x@example.org');
    const bytes = Buffer.from('RIFF\0\0\0\0WEBPVP8 fake');
    const answer = await t.call('PUT', '/me/avatar', { raw: bytes, type: 'image/webp', token });
    expect(answer.status).toBe(200);
    const picture = await fetch(answer.body.avatarUrl);
    expect(picture.headers.get('content-type')).toBe('image/webp');
    expect(Buffer.from(await picture.arrayBuffer())).toEqual(bytes);
    expect((await t.call('PUT', '/me/avatar', { raw: bytes, type: 'text/plain', token })).status).toBe(415);
    expect(
      (await t.call('PUT', '/me/avatar', { raw: Buffer.alloc(1024 * 1024 + 1), type: 'image/webp', token })).status,
    ).toBe(413);
    await t.call('DELETE', '/me/avatar', { token });
    expect((await t.call('GET', '/me', { token })).body.user.avatarUrl).toBeNull();
  });

  it('takes a picture only when its bytes are of the type they are sent as', async () => {
    const { token } = await t.user('pictures@example.org');
    const webp = Buffer.from('RIFF\x10\0\0\0WEBPVP8 ', 'latin1');
    const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]);
    const jpeg = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0, 16]);
    const cases: Array<[string, Buffer, string, number]> = [
      ['WebP as WebP', webp, 'image/webp', 200],
      ['PNG as PNG', png, 'image/png', 200],
      ['JPEG as JPEG', jpeg, 'image/jpeg; charset=binary', 200],
      ['PNG as WebP', png, 'image/webp', 400],
      ['RIFF of another kind as WebP', Buffer.from('RIFF\x10\0\0\0WAVEfmt ', 'latin1'), 'image/webp', 400],
      ['"RIFF" alone as WebP', Buffer.from('RIFF', 'latin1'), 'image/webp', 400],
      ['WebP as PNG', webp, 'image/png', 400],
      ['JPEG as WebP', jpeg, 'image/webp', 400],
    ];
    for (const [name, raw, type, status] of cases) {
      const answer = await t.call('PUT', '/me/avatar', { raw, type, token });
      expect(answer.status, name).toBe(status);
      if (status === 400) expect(answer.body.error.code, name).toBe('invalid_image');
    }
  });

  it('lists devices from the device header and removes one', async () => {
    const { token } = await t.user('y@example.org');
    const device = encodeURIComponent(JSON.stringify({ platform: 'mac', appVersion: '0.1.14', deviceName: 'Mac' }));
    const res = await fetch(`${t.server.apiBase}/devices`, {
      headers: { authorization: `Bearer ${token}`, 'x-yuxo-device': device },
    });
    const [d] = await res.json();
    expect(d).toMatchObject({
      platform: 'mac',
      appVersion: '0.1.14',
      deviceName: 'Mac',
      lastUsedAt: clock.now(),
      current: true,
    });
    expect(
      (
        await t.call('PUT', '/push-token', {
          body: { service: 'apns', token: 'ab12', apnsTopic: 'app.vorlin', apnsEnv: 'production' },
          token,
        })
      ).status,
    ).toBe(400);
    expect(
      (
        await t.call('PUT', '/push-token', {
          body: {
            service: 'apns',
            token: 'ab'.repeat(32),
            apnsTopic: 'app.vorlin',
            apnsEnv: 'production',
            timeZone: 'Europe/Paris',
          },
          token,
        })
      ).status,
    ).toBe(204);
    expect((await t.call('DELETE', `/devices/${d.id}`, { token })).status).toBe(204);
    expect((await t.call('GET', '/devices', { token })).status).toBe(401);
  });

  it('deletes the account with the sheets it owns', async () => {
    const owner = await t.user('z@example.org');
    const guest = await t.user('zz@example.org');
    await t.call('POST', '/sheets', { body: { id: 'D' }, token: owner.token });
    const link = (await t.call('POST', '/sheets/D/links', { body: { role: 'viewer' }, token: owner.token })).body;
    await t.call('POST', `/links/${link.token}/join`, { token: guest.token });
    expect((await t.call('POST', '/auth/delete-user', { body: {}, token: owner.token })).status).toBe(200);
    expect((await t.call('GET', '/me', { token: owner.token })).status).toBe(401);
    expect((await t.call('GET', '/sheets', { token: guest.token })).body.sheets).toEqual([]);
  });
});

describe('lock PIN', () => {
  it('sets a first PIN, refuses a second without the current one, and changes it with it', async () => {
    const { token } = await t.user('pin@example.org');
    const set = await t.call('PUT', '/me/lock-pin', { body: { pin: '1234' }, token });
    expect(set.body).toEqual({ lockPinUpdatedAt: clock.now() });
    expect((await t.call('GET', '/me', { token })).body).toMatchObject({
      hasLockPin: true,
      lockPinUpdatedAt: clock.now(),
    });
    expect((await t.call('PUT', '/me/lock-pin', { body: { pin: '5678' }, token })).body.error.code).toBe('pin_exists');
    expect(
      (await t.call('PUT', '/me/lock-pin', { body: { pin: '5678', currentPin: '0000' }, token })).body.error.code,
    ).toBe('wrong_pin');
    clock.advance(1000);
    expect((await t.call('PUT', '/me/lock-pin', { body: { pin: '5678', currentPin: '1234' }, token })).body).toEqual({
      lockPinUpdatedAt: clock.now(),
    });
    expect((await t.call('POST', '/me/lock-pin/check', { body: { pin: '5678' }, token })).body).toEqual({
      lockPinUpdatedAt: clock.now(),
    });
    expect((await t.call('PUT', '/me/lock-pin', { body: { pin: '12345' }, token })).body.error.code).toBe(
      'invalid_pin',
    );
  });

  it('answers no_pin, wrong_pin and then rate_limited with a Retry-After', async () => {
    const { token } = await t.user('pin2@example.org');
    expect((await t.call('POST', '/me/lock-pin/check', { body: { pin: '1234' }, token })).body.error.code).toBe(
      'no_pin',
    );
    await t.call('PUT', '/me/lock-pin', { body: { pin: '1234' }, token });
    for (let i = 0; i < 5; i++)
      expect((await t.call('POST', '/me/lock-pin/check', { body: { pin: '9999' }, token })).body.error.code).toBe(
        'wrong_pin',
      );
    const stopped = await t.call('POST', '/me/lock-pin/check', { body: { pin: '1234' }, token });
    expect([stopped.status, stopped.body.error.code, stopped.headers.get('retry-after')]).toEqual([
      429,
      'rate_limited',
      '900',
    ]);
    clock.advance(15 * 60_000);
    expect((await t.call('POST', '/me/lock-pin/check', { body: { pin: '1234' }, token })).status).toBe(200);
  });

  it('resets the PIN with an e-mailed unlock code', async () => {
    const { token } = await t.user('pin3@example.org');
    await t.call('PUT', '/me/lock-pin', { body: { pin: '1234' }, token });
    expect((await t.call('POST', '/me/unlock-code', { token })).status).toBe(204);
    const again = await t.call('POST', '/me/unlock-code', { token });
    expect([again.status, again.body.error.code]).toEqual([429, 'resend_too_soon']);
    const { code } = await t.control('GET', '/__test/otp?email=pin3@example.org');
    const wrong = code === '000000' ? '111111' : '000000';
    expect((await t.call('PUT', '/me/lock-pin', { body: { pin: '4321', code: wrong }, token })).body.error.code).toBe(
      'wrong_code',
    );
    expect((await t.call('PUT', '/me/lock-pin', { body: { pin: '4321', code }, token })).status).toBe(200);
    expect((await t.call('PUT', '/me/lock-pin', { body: { pin: '4321', code }, token })).body.error.code).toBe(
      'code_expired',
    );
    expect((await t.call('POST', '/me/lock-pin/check', { body: { pin: '4321' }, token })).status).toBe(200);
  });
});

describe('rates, analytics and the body rules', () => {
  it('serves the seeded rates with their fetch time', async () => {
    const rates = (await t.call('GET', '/rates')).body;
    expect(rates.base).toBe('USD');
    expect(rates.rates.USD).toBe(1);
    expect(rates.rates.EUR).toBeGreaterThan(0);
    expect(Number.isInteger(rates.fetchedAt)).toBe(true);
  });

  it('takes analytics batches once per event id and refuses oversized ones', async () => {
    const event = (id: string) => ({ id, name: 'opened', ts: clock.now(), sessionId: 's', context: {}, props: {} });
    expect(
      (await t.call('POST', '/i', { body: { events: [event('1'), event('2')], sentAt: clock.now() } })).body,
    ).toEqual({ accepted: 2 });
    expect(
      (await t.call('POST', '/i', { body: { events: [event('2'), event('3')], sentAt: clock.now() } })).body,
    ).toEqual({ accepted: 1 });
    const big = Array.from({ length: 101 }, (_, i) => event(`b${i}`));
    expect((await t.call('POST', '/i', { body: { events: big, sentAt: 0 } })).status).toBe(400);
    expect((await t.call('POST', '/i', { body: { events: [{ name: 'x' }] } })).status).toBe(400);
  });

  it.each([
    ['not JSON', '{nope', 'application/json', 400, 'invalid_json'],
    ['a JSON list', '[1]', 'application/json', 400, 'invalid_json'],
    ['a form body', 'a=1', 'application/x-www-form-urlencoded', 415, 'unsupported_media_type'],
    ['a body over the limit', JSON.stringify({ name: 'x'.repeat(300_000) }), 'application/json', 413, 'body_too_large'],
  ])('refuses %s', async (_label, body, type, status, code) => {
    const { token } = await t.user('body@example.org');
    const res = await fetch(`${t.server.apiBase}/tags`, {
      method: 'POST',
      headers: { authorization: `Bearer ${token}`, 'content-type': type },
      body,
    });
    expect(res.status).toBe(status);
    expect((await res.json()).error.code).toBe(code);
  });

  it('answers unknown routes 404 and wrong methods 405', async () => {
    expect((await t.call('GET', '/nothing')).status).toBe(404);
    expect((await t.call('DELETE', '/rates')).status).toBe(405);
  });
});
