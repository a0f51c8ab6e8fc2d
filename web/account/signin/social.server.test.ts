// Apple and Google sign-in end to end in Node: the test build's settings, a Platform whose
// sheet drives the local test identity provider over HTTP, and the local server in test mode
// checking that provider's tokens.
import { control, type Control } from '../../sync/testing/harness.ts';
import { createHash } from 'node:crypto';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { startTestModeServer } from '../../../server/src/test-controls.ts';
import type { RunningServer } from '../../../server/src/server.ts';
import { startTestIdp, type TestIdp } from '../../../server/src/testing/idp.ts';
import { isApiError } from '../../sync/apiError.ts';
import { queryClient } from '../../sync/cache.ts';
import { api, setToken } from '../../sync/client.ts';
import { errorMessage, errorMessages } from '../../sync/errorMessages.ts';
import { __test as session, authState, beginSession, endSession } from '../../sync/signInSession.ts';
import { appleFailures } from './apple.ts';
import { codeChallenge, googleFailures } from './google.ts';
import { getSignInHints, installSignInHints, setSignInHints } from './hints.ts';
import { SignInCancelled } from './sheet.ts';
import { socialSignIn } from './social.ts';
import { installSignInTestPlatform, type SheetStep, type SignInTestPlatform } from './testing/platform.ts';
import type { SocialProvider } from './types.ts';

vi.mock('./settings.ts', () => import('./testing/settings.ts'));

const sha256hex = (text: string) => createHash('sha256').update(text).digest('hex');

let idp: TestIdp;
let server: RunningServer;
let ctl: Control;
let p: SignInTestPlatform;
const consoleCalls: MockInstance[] = [];

beforeAll(async () => {
  idp = await startTestIdp();
  server = await startTestModeServer({ port: 0, dbPath: ':memory:', log: () => {}, identity: idp.trust });
  ctl = control(server);
  p = installSignInTestPlatform(server, idp);
  installSignInHints();
});
afterAll(async () => {
  await server.close();
  await idp.close();
});
beforeEach(async () => {
  await ctl.reset();
  queryClient.clear();
  localStorage.clear();
  window.sessionStorage.clear();
  setToken(null);
  session.reset();
  await endSession(false);
  p.stored = { token: null, readFails: false, cleared: 0 };
  p.sheet = [];
  p.opened = [];
  idp.authorizations.length = 0;
  idp.exchanges.length = 0;
  consoleCalls.length = 0;
  for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const)
    consoleCalls.push(vi.spyOn(console, level).mockImplementation(() => {}));
});

/** Every secret the test's flows handled: none may be in storage, the address or the console. */
afterEach(async () => {
  const secrets = new Set<string>();
  for (const r of await ctl.requests('/auth/sign-in/social')) {
    const body = r.body as { idToken: { token: string; nonce: string }; authorizationCode?: string };
    secrets.add(body.idToken.token).add(body.idToken.nonce);
    if (body.authorizationCode) secrets.add(body.authorizationCode);
  }
  for (const e of idp.exchanges) secrets.add(e.code!).add(e.code_verifier!);
  if (p.stored.token) secrets.add(p.stored.token);
  const kept = [window.localStorage, window.sessionStorage].flatMap((s) =>
    Object.keys(s).flatMap((k) => [k, s.getItem(k) ?? '']),
  );
  const printed = consoleCalls.flatMap((spy) => spy.mock.calls.flat().map(String));
  const seen = [...kept, ...printed, window.location.href].join('\n');
  for (const secret of secrets) expect(seen).not.toContain(secret);
  vi.restoreAllMocks();
});

/** What the welcome page does with a provider button. */
async function continueWith(provider: SocialProvider, ...steps: SheetStep[]) {
  p.sheet.push(...steps);
  const result = await socialSignIn(provider);
  setSignInHints(result.hints);
  await beginSession(result.token);
  return result;
}

const socialRequests = () => ctl.requests('/auth/sign-in/social');
const rawNonceSent = async (i = 0) =>
  ((await socialRequests())[i]!.body as { idToken: { nonce: string } }).idToken.nonce;

describe('Sign in with Apple', () => {
  it('signs in, with Apple among the ways of the account and the name from Apple', async () => {
    const result = await continueWith('apple', { press: 'Continue' });
    expect(authState()).toBe('signedIn');
    expect(p.stored.token).toBe(result.token);
    const me = await api.me();
    expect(me.user.email).toBe('ann@example.org');
    expect(me.signInWith).toEqual(['apple']);
    expect(getSignInHints()).toEqual({ name: 'Ann Example' });
    expect(p.opened.map((o) => o.scheme)).toEqual(['vorlin']);

    // The provider got the digest of the nonce the server got; Apple's code went along.
    const raw = await rawNonceSent();
    expect(raw).toMatch(/^[0-9a-f]{64}$/);
    expect(idp.authorizations[0]!.query.nonce).toBe(sha256hex(raw));
    const body = (await socialRequests())[0]!.body as Record<string, unknown>;
    expect(Object.keys(body)).toEqual(['provider', 'idToken', 'authorizationCode']);
    expect(body.provider).toBe('apple');

    await endSession(false);
    expect(getSignInHints()).toEqual({});
  });

  it('a first name alone is the name; no user field gives none', async () => {
    await continueWith('apple', { press: 'Continue', fields: { last_name: '' } });
    expect(getSignInHints()).toEqual({ name: 'Ann' });
    await continueWith('apple', { press: 'Continue', fields: { send_user: false } });
    expect(getSignInHints()).toEqual({});
    expect(authState()).toBe('signedIn');
  });

  it('each attempt has its own state and nonce', async () => {
    await socialSignIn('apple');
    await socialSignIn('apple');
    const [a, b] = idp.authorizations.map((r) => r.query);
    expect(a!.state).not.toBe(b!.state);
    expect(a!.nonce).not.toBe(b!.nonce);
    expect(await rawNonceSent(0)).not.toBe(await rawNonceSent(1));
  });
});

describe('Sign in with Google', () => {
  it('signs in, with Google among the ways of the account and the name and picture from Google', async () => {
    const result = await continueWith('google', { press: 'Continue' });
    expect(authState()).toBe('signedIn');
    expect(p.stored.token).toBe(result.token);
    const me = await api.me();
    expect(me.user.email).toBe('zoe@example.org');
    expect(me.signInWith).toEqual(['google']);
    const hints = getSignInHints();
    expect(hints.name).toBe('Zoë Ray');
    expect(hints.picture).toMatch(/^http:\/\/.+\/idp\/google\/picture\/[0-9a-f]+=s96-c$/);

    const raw = await rawNonceSent();
    expect(idp.authorizations[0]!.query.nonce).toBe(sha256hex(raw));
    expect(Object.keys((await socialRequests())[0]!.body as object)).toEqual(['provider', 'idToken']);

    // The picture in the size onboarding asks for, through the Platform's send.
    const picture = await p.send(hints.picture!.replace(/=s96-c$/, '=s512-c'), { method: 'GET', headers: {} });
    const png = Buffer.from(await (picture as Response).arrayBuffer());
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([512, 512]);
  });

  it('each attempt has its own state, nonce and verifier, and proves the verifier it showed', async () => {
    await socialSignIn('google');
    await socialSignIn('google');
    const [a, b] = idp.authorizations.map((r) => r.query);
    const [x, y] = idp.exchanges;
    expect(a!.state).not.toBe(b!.state);
    expect(a!.nonce).not.toBe(b!.nonce);
    expect(x!.code_verifier).not.toBe(y!.code_verifier);
    expect(await codeChallenge(x!.code_verifier!)).toBe(a!.code_challenge);
    expect(await codeChallenge(y!.code_verifier!)).toBe(b!.code_challenge);
  });
});

const dropState = (url: URL) => url.searchParams.delete('state');

describe('cancelled, refused and broken sign-ins', () => {
  it.each<[SocialProvider, string, SheetStep]>([
    ['apple', 'a closed sheet', { close: true }],
    ['google', 'a closed sheet', { close: true }],
    ['apple', 'user_cancelled_authorize', { press: 'Cancel' }],
    ['google', 'access_denied', { press: 'Cancel' }],
  ])('%s: %s is a cancellation', async (provider, _what, step) => {
    p.sheet.push(step);
    await expect(socialSignIn(provider)).rejects.toBeInstanceOf(SignInCancelled);
    expect(await socialRequests()).toEqual([]);
    expect(p.stored.token).toBeNull();
  });

  it.each<[SocialProvider, string, SheetStep, string]>([
    ['apple', 'another state', { press: 'Wrong state' }, appleFailures.otherSignIn],
    ['google', 'another state', { press: 'Wrong state' }, googleFailures.otherSignIn],
    ['apple', 'no state', { press: 'Continue', alter: dropState }, appleFailures.otherSignIn],
    ['google', 'no state', { press: 'Continue', alter: dropState }, googleFailures.otherSignIn],
    ['apple', 'no state on a cancellation', { press: 'Cancel', alter: dropState }, appleFailures.otherSignIn],
    ['google', 'no state on a refusal', { press: 'Cancel', alter: dropState }, googleFailures.otherSignIn],
    ['apple', 'no ID token', { press: 'No token' }, appleFailures.noToken],
    ['google', 'no ID token from the exchange', { press: 'No token' }, googleFailures.noIdToken],
    ['apple', 'a failing sheet', { fail: 'not a URL' }, 'not a URL'],
  ])('%s: %s fails with the network sentence and sends nothing to the server', async (provider, _w, step, text) => {
    p.sheet.push(step);
    const failure = await socialSignIn(provider).catch((e: unknown) => e);
    expect(failure instanceof Error ? failure.message : failure).toBe(text);
    expect(errorMessage(failure)).toBe(errorMessages.network);
    expect(await socialRequests()).toEqual([]);
    expect(p.stored.token).toBeNull();
  });

  it.each<[SocialProvider, string, Record<string, string | boolean>, string]>([
    ['apple', 'an unverified address', { email_verified: false }, 'email_not_verified'],
    ['google', 'an unverified address', { email_verified: false }, 'email_not_verified'],
    ['apple', 'no address', { email: '' }, 'apple_no_email'],
  ])('%s: %s is refused by the server with its own sentence', async (provider, _what, fields, code) => {
    p.sheet.push({ press: 'Continue', fields });
    const failure = await socialSignIn(provider).catch((e: unknown) => e);
    expect(isApiError(failure) && failure.code).toBe(code);
    expect(errorMessage(failure)).toBe(errorMessages[code]);
    expect(await socialRequests()).toHaveLength(1);
    expect(p.stored.token).toBeNull();
    expect(authState()).toBe('signedOut');
  });
});
