// Apple and Google sign-in at the server: Apple's return page, the test-mode check of the test
// identity provider's tokens, the provider itself, and the refusal of a server run as people run it.
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { testAppleServiceId, testGoogleClientId, testIdpPath } from '../../web/account/signin/testing/identity.ts';
import { startServer, type RunningServer } from './server.ts';
import { startTestModeServer } from './test-controls.ts';
import { controlCaller } from './test-helpers.ts';
import { startChildServer } from './testing/child-server.ts';
import { pressOnSignInPage } from './testing/idp-driver.ts';
import { startTestIdp, type TestIdp } from './testing/idp.ts';

const sha256hex = (text: string) => createHash('sha256').update(text).digest('hex');
const s256 = (text: string) => createHash('sha256').update(text).digest('base64url');
const googleScheme = `com.googleusercontent.apps.${testGoogleClientId.split('.')[0]}`;
const googleRedirect = `${googleScheme}:/oauth2redirect`;

let idp: TestIdp;
beforeAll(async () => {
  idp = await startTestIdp();
});
afterAll(() => idp.close());

const post = (url: string, body: unknown, headers: Record<string, string> = {}) =>
  fetch(url, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...headers },
    body: typeof body === 'string' ? body : JSON.stringify(body),
    redirect: 'manual',
  });

describe("Apple's return page", () => {
  let server: RunningServer;
  beforeAll(async () => {
    server = await startServer({ port: 0, dbPath: ':memory:', log: () => {} });
  });
  afterAll(() => server.close());
  const returnPage = () => `${server.apiBase}/auth/apple/return`;

  it.each([
    [
      'every field, in the order the app reads them; others dropped',
      'user=%7B%22name%22%3A%7B%7D%7D&error=x&id_token=a.b.c&extra=1&code=c1&state=s+1',
      'vorlin://sign-in/apple?state=s+1&code=c1&id_token=a.b.c&user=%7B%22name%22%3A%7B%7D%7D&error=x',
    ],
    [
      'a cancellation',
      'state=s1&error=user_cancelled_authorize',
      'vorlin://sign-in/apple?state=s1&error=user_cancelled_authorize',
    ],
    ['nothing', '', 'vorlin://sign-in/apple?'],
  ])('sends %s on into the app', async (_what, form, location) => {
    const res = await post(returnPage(), form, { 'content-type': 'application/x-www-form-urlencoded' });
    expect(res.status).toBe(303);
    expect(res.headers.get('location')).toBe(location);
    expect(res.headers.get('cache-control')).toBe('no-store');
    expect(res.headers.get('referrer-policy')).toBe('no-referrer');
  });

  it('takes only a form post', async () => {
    expect((await post(returnPage(), { state: 's1' })).status).toBe(415);
    expect((await fetch(returnPage())).status).toBe(405);
  });
});

/** A Google authorization code for the test client, with the PKCE pair the test holds. */
async function googleCode(opts: { nonce?: string; fields?: Record<string, string | boolean> } = {}) {
  const verifier = randomBytes(32).toString('base64url');
  const query = new URLSearchParams([
    ['client_id', testGoogleClientId],
    ['redirect_uri', googleRedirect],
    ['response_type', 'code'],
    ['scope', 'openid email profile'],
    ['code_challenge', s256(verifier)],
    ['code_challenge_method', 'S256'],
    ['state', 's1'],
    ['nonce', opts.nonce ?? 'n1'],
  ]);
  const callback = await pressOnSignInPage(`${idp.base}/google/o/oauth2/v2/auth?${query}`, googleScheme, 'Continue', {
    fields: opts.fields,
  });
  return { code: new URL(callback).searchParams.get('code')!, verifier };
}

const exchange = (fields: Record<string, string>) =>
  fetch(`${idp.base}/google/token`, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(fields),
  });

describe('the test identity provider', () => {
  it('exchanges a code once, for its client, redirect and verifier only', async () => {
    const { code, verifier } = await googleCode();
    const right = {
      client_id: testGoogleClientId,
      code,
      code_verifier: verifier,
      grant_type: 'authorization_code',
      redirect_uri: googleRedirect,
    };
    const refused = async (fields: Record<string, string>, status: number, error: string) => {
      const c = await googleCode();
      const res = await exchange({ ...right, code: c.code, code_verifier: c.verifier, ...fields });
      expect([res.status, ((await res.json()) as { error: string }).error]).toEqual([status, error]);
      // A code its own client tried to exchange is spent, even by a failed try.
      const again = await exchange({ ...right, code: c.code, code_verifier: c.verifier });
      expect(again.status).toBe(error === 'invalid_grant' ? 400 : 200);
    };
    await refused({ client_id: 'other.apps.googleusercontent.com' }, 401, 'invalid_client');
    await refused({ redirect_uri: 'com.googleusercontent.apps.other:/oauth2redirect' }, 400, 'invalid_grant');
    await refused({ code_verifier: randomBytes(32).toString('base64url') }, 400, 'invalid_grant');
    await refused({ grant_type: 'refresh_token' }, 400, 'unsupported_grant_type');

    const res = await exchange(right);
    expect(res.status).toBe(200);
    const answer = (await res.json()) as Record<string, string>;
    expect(Object.keys(answer).sort()).toEqual(['access_token', 'expires_in', 'id_token', 'scope', 'token_type']);
    const claims = JSON.parse(Buffer.from(answer.id_token!.split('.')[1]!, 'base64url').toString('utf8'));
    expect(claims).toMatchObject({ aud: testGoogleClientId, name: 'Zoë Ray', email: 'zoe@example.org', nonce: 'n1' });
    expect(claims.picture).toMatch(new RegExp(`^${idp.url}${testIdpPath}/google/picture/[0-9a-f]+=s96-c$`));

    const twice = await exchange(right);
    expect([twice.status, ((await twice.json()) as { error: string }).error]).toEqual([400, 'invalid_grant']);
  });

  it.each([
    ['a plain PKCE challenge', { code_challenge_method: 'plain' }],
    ['no PKCE challenge', { code_challenge: '' }],
    ['another redirect', { redirect_uri: 'https://evil.example/cb' }],
    ['an unknown client', { client_id: 'x.apps.googleusercontent.com' }],
  ])('Google refuses to show its page for %s', async (_what, change) => {
    const query = new URLSearchParams({
      client_id: testGoogleClientId,
      redirect_uri: googleRedirect,
      response_type: 'code',
      scope: 'openid',
      code_challenge: s256('v'.repeat(43)),
      code_challenge_method: 'S256',
      ...change,
    });
    const res = await fetch(`${idp.base}/google/o/oauth2/v2/auth?${query}`);
    expect(res.status).toBeGreaterThanOrEqual(400);
  });

  it.each([
    ['another return page', { redirect_uri: 'https://evil.example/cb' }],
    ['an unknown service', { client_id: 'com.example.other' }],
    ['a query answer', { response_mode: 'query' }],
  ])('Apple refuses to show its page for %s', async (_what, change) => {
    const query = new URLSearchParams({
      client_id: testAppleServiceId,
      redirect_uri: 'http://localhost/api/auth/apple/return',
      response_type: 'code id_token',
      response_mode: 'form_post',
      scope: 'name email',
      state: 's',
      nonce: 'n',
      ...change,
    });
    expect((await fetch(`${idp.base}/apple/auth/authorize?${query}`)).status).toBe(400);
  });

  it.each([
    ['=s512-c', 512],
    ['=s96-c', 96],
    ['=s40', 40],
    ['', 96],
  ])('serves the picture "%s" at %i pixels square', async (suffix, size) => {
    const res = await fetch(`${idp.base}/google/picture/abc${suffix}`);
    expect(res.headers.get('content-type')).toBe('image/png');
    const png = Buffer.from(await res.arrayBuffer());
    expect(png.subarray(1, 4).toString('ascii')).toBe('PNG');
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([size, size]);
  });
});

describe('social sign-in in test mode', () => {
  let server: RunningServer;
  beforeAll(async () => {
    server = await startTestModeServer({ port: 0, dbPath: ':memory:', log: () => {}, identity: idp.trust });
  });
  afterAll(() => server.close());

  const raw = 'f'.repeat(64);
  const signIn = async (provider: string, token: string, nonce = raw) => {
    const res = await post(`${server.apiBase}/auth/sign-in/social`, { provider, idToken: { token, nonce } });
    return { status: res.status, body: (await res.json()) as any };
  };
  const me = async (token: string) =>
    (await (await fetch(`${server.apiBase}/me`, { headers: { authorization: `Bearer ${token}` } })).json()) as any;

  it('signs in with either provider, adding it to the ways the account signs in', async () => {
    const { token } = await controlCaller(server)('POST', '/__test/users', { email: 'zoe@example.org' });
    const google = await signIn('google', await idp.mint('google', { nonce: sha256hex(raw), name: 'Zoë Ray' }));
    expect(google.status).toBe(200);
    expect(google.body.user.email).toBe('zoe@example.org');
    expect((await me(google.body.token)).signInWith).toEqual(['email', 'google']);
    expect((await me(token)).user.id).toBe(google.body.user.id);

    const apple = await signIn('apple', await idp.mint('apple', { nonce: sha256hex(raw), email: 'new@example.org' }));
    expect(apple.status).toBe(200);
    expect((await me(apple.body.token)).signInWith).toEqual(['apple']);
  });

  it.each<
    [string, 'apple' | 'google', Record<string, unknown>, { stranger?: boolean; expiresIn?: number }, number, string]
  >([
    ['a key the provider never published', 'google', {}, { stranger: true }, 401, 'invalid_token'],
    ['another issuer', 'google', { iss: 'https://accounts.google.com' }, {}, 401, 'invalid_token'],
    ['another audience', 'google', { aud: 'other.apps.googleusercontent.com' }, {}, 401, 'invalid_token'],
    [
      "Apple's token sent as Google's",
      'google',
      { iss: 'https://appleid.idp.test', aud: testAppleServiceId },
      {},
      401,
      'invalid_token',
    ],
    ['an expired token', 'apple', {}, { expiresIn: -120 }, 401, 'invalid_token'],
    ['the raw nonce in the token', 'apple', { nonce: raw }, {}, 401, 'invalid_token'],
    ['no nonce', 'apple', { nonce: undefined }, {}, 401, 'invalid_token'],
    ['an unverified address', 'google', { email_verified: false }, {}, 400, 'email_not_verified'],
    [
      'no address from Google',
      'google',
      { email: undefined, email_verified: undefined },
      {},
      400,
      'email_not_verified',
    ],
    ['an unverified address from Apple', 'apple', { email_verified: 'false' }, {}, 400, 'email_not_verified'],
    ['no address from Apple', 'apple', { email: undefined, email_verified: undefined }, {}, 400, 'apple_no_email'],
  ])('refuses %s', async (_what, provider, claims, opts, status, code) => {
    const token = await idp.mint(provider, { nonce: sha256hex(raw), ...claims }, opts);
    const answer = await signIn(provider, token);
    expect([answer.status, answer.body.error.code]).toEqual([status, code]);
  });

  it('refuses the nonce the provider was given in place of the raw one', async () => {
    const hashed = sha256hex(raw);
    const answer = await signIn('google', await idp.mint('google', { nonce: hashed }), hashed);
    expect([answer.status, answer.body.error.code]).toEqual([401, 'invalid_token']);
  });
});

describe('a server that checks no tokens', () => {
  it('test mode without a trusted provider answers 501', async () => {
    const server = await startTestModeServer({ port: 0, dbPath: ':memory:', log: () => {} });
    try {
      const token = await idp.mint('google', { nonce: sha256hex('r') });
      const res = await post(`${server.apiBase}/auth/sign-in/social`, {
        provider: 'google',
        idToken: { token, nonce: 'r' },
      });
      expect([res.status, ((await res.json()) as any).error.code]).toEqual([501, 'provider_unavailable']);
    } finally {
      await server.close();
    }
  });

  it('a server started as `npm run server` starts it refuses a token of the test provider with 501', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'vorlin-social-'));
    const child = await startChildServer(dir);
    try {
      for (const provider of ['apple', 'google'] as const) {
        const token = await idp.mint(provider, { nonce: sha256hex('r') });
        const res = await post(`${child.apiBase}/auth/sign-in/social`, { provider, idToken: { token, nonce: 'r' } });
        expect([res.status, ((await res.json()) as any).error.code]).toEqual([501, 'provider_unavailable']);
      }
    } finally {
      await child.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
