import {
  control,
  fireWindow,
  installTestPlatform,
  startTestServer,
  unreachableBase,
  until,
  type Control,
  type RunningServer,
  type TestPlatform,
} from './testing/harness.ts';
import { QueryObserver } from '@tanstack/query-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { outboxKey } from './analytics.ts';
import { queryClient, queryKeys, queryOptions, setUnauthorizedHandler } from './cache.ts';
import { getToken, setToken } from './client.ts';
import { newSheetDoc } from './doc/sheetDoc.ts';
import { hasSnapshot, storeSnapshot } from './doc/snapshots.ts';
import { readKept, writeKept } from './kept.ts';
import { setSyncServices } from './services.ts';
import {
  __test as session,
  authState,
  beginSession,
  bootSession,
  endSession,
  onAuthState,
  setAuthState,
} from './signInSession.ts';

let server: RunningServer;
let ctl: Control;
let p: TestPlatform;
let trace: string[] = [];
const stops: Array<() => void> = [];

beforeAll(async () => {
  server = await startTestServer();
  ctl = control(server);
  p = installTestPlatform(server.apiBase);
  setUnauthorizedHandler(() => void endSession(false));
});
afterAll(async () => {
  await server.close();
});
beforeEach(async () => {
  for (const stop of stops.splice(0)) stop();
  p.apiBase = server.apiBase;
  p.mainWindow = true;
  p.stored = { token: null, readFails: false, cleared: 0 };
  await ctl.reset();
  queryClient.clear();
  localStorage.clear();
  setToken(null);
  session.reset();
  trace = [];
  setSyncServices({
    errorToast: () => {},
    forgetLockPin: async () => void trace.push('pin'),
    setSignInHints: () => void trace.push(`hints(snapshot: ${hasSnapshot('seen')})`),
  });
});

const paths = async () => (await ctl.requests()).map((r) => r.path).filter((path) => path !== '/i');

describe('start-up', () => {
  it('a sheet window signs in without push registration', async () => {
    p.mainWindow = false;
    p.stored.token = 'stored-token';
    await bootSession();
    expect(authState()).toBe('signedIn');
    expect(p.pushRegisterCalls).toBe(0);
    expect(p.pushHandlers).toHaveLength(0);
  });

  it('a stored token with the server down is signed in at once and shows the kept data', async () => {
    p.apiBase = unreachableBase;
    p.stored.token = 'stored-token';
    writeKept('me', { user: { id: 'u1' } });
    await bootSession();
    expect(authState()).toBe('signedIn');
    expect(getToken()).toBe('stored-token');
    expect(new QueryObserver(queryClient, queryOptions.me()).getCurrentResult().data).toEqual({ user: { id: 'u1' } });
  });

  it('a stored token with the server up asks the server nothing to decide it', async () => {
    p.stored.token = 'stored-token';
    await bootSession();
    expect(authState()).toBe('signedIn');
    expect(await paths()).toEqual([]);
  });

  it.each([
    ['an empty token', { token: '', readFails: false }],
    ['no token', { token: null, readFails: false }],
    ['a failed read', { token: 'x', readFails: true }],
  ])('%s starts signed out', async (_name, stored) => {
    p.stored = { ...stored, cleared: 0 };
    await bootSession();
    expect(authState()).toBe('signedOut');
    expect(getToken()).toBeNull();
  });
});

describe('signing in', () => {
  it('stores the token, clears the caches, fetches the record and signs in', async () => {
    writeKept('sheets', [{ id: 'someone-elses' }]);
    queryClient.setQueryData(queryKeys.tags, [{ id: 'old' }]);
    storeSnapshot('seen', newSheetDoc());
    const { token, user } = await ctl.user('ann@example.com');
    const registered = p.pushRegisterCalls;
    await beginSession(token);
    expect(p.stored.token).toBe(token);
    expect(getToken()).toBe(token);
    expect(readKept('sheets')).toBeUndefined();
    expect(queryClient.getQueryData(queryKeys.tags)).toBeUndefined();
    expect(queryClient.getQueryData<{ user: { id: string } }>(queryKeys.me)?.user.id).toBe(user.id);
    expect(hasSnapshot('seen')).toBe(false);
    expect(authState()).toBe('signedIn');
    expect(p.pushRegisterCalls).toBe(registered + 1);
  });

  it('ends signed in when the record cannot be fetched', async () => {
    const { token } = await ctl.user('ann@example.com');
    await ctl.fault({ path: '/me', status: 403, json: { code: 'forbidden' } });
    await beginSession(token);
    expect(authState()).toBe('signedIn');
  });

  it('fails before anything changes when the keychain refuses the token', async () => {
    setAuthState('signedOut');
    const save = p.token.save;
    p.token.save = async () => {
      throw 'keychain locked';
    };
    try {
      await expect(beginSession('tok')).rejects.toBe('keychain locked');
      expect(getToken()).toBeNull();
      expect(authState()).toBe('signedOut');
    } finally {
      p.token.save = save;
    }
  });

  it('sends each push registration, again on focus after a failed send, with one handler per run', async () => {
    const { token } = await ctl.user('ann@example.com');
    await beginSession(token);
    // The handler was installed at the first signed-in start of this run.
    expect(p.pushHandlers).toHaveLength(1);
    await ctl.fault({ path: '/push-token', status: 503, text: '', times: 1 });
    p.pushHandlers[0]!({ service: 'apns', token: 'ab'.repeat(16), apnsTopic: 'app.vorlin', apnsEnv: 'production' });
    await until(async () => (await ctl.requests('/push-token')).length === 1);
    fireWindow('focus');
    await until(async () => (await ctl.requests('/push-token')).length === 2);
    fireWindow('focus');
    await new Promise((r) => setTimeout(r, 50));
    expect(await ctl.requests('/push-token')).toHaveLength(2);

    await endSession(false);
    fireWindow('focus');
    const registered = p.pushRegisterCalls;
    await beginSession((await ctl.user('ann@example.com')).token);
    expect(p.pushRegisterCalls).toBe(registered + 1);
    expect(p.pushHandlers).toHaveLength(1);
    expect(await ctl.requests('/push-token')).toHaveLength(2);
  });
});

describe('signing out', () => {
  async function signedIn() {
    // Keep the analytics events in the outbox, so that its clearing shows.
    await ctl.fault({ path: '/i', status: 503, text: '' });
    const made = await ctl.user('ann@example.com');
    p.stored.token = made.token;
    await bootSession();
    localStorage.setItem(outboxKey, JSON.stringify([{ id: 'e1' }]));
    writeKept('me', { user: made.user });
    queryClient.setQueryData(queryKeys.me, { user: made.user });
    storeSnapshot('seen', newSheetDoc());
    trace = [];
    return made;
  }

  it('runs its steps in order', async () => {
    const { token } = await signedIn();
    const clear = p.token.clear;
    p.token.clear = async () => {
      trace.push(`token(signOut sent: ${(await ctl.requests('/auth/sign-out')).length})`);
      p.stored.token = null;
    };
    setSyncServices({
      forgetLockPin: async () =>
        void trace.push(`pin(outbox: ${localStorage.getItem(outboxKey) !== null}, token: ${getToken() !== null})`),
      setSignInHints: (hints) =>
        void trace.push(
          `hints(${JSON.stringify(hints)}, outbox: ${localStorage.getItem(outboxKey) !== null}, token: ${getToken()}, cache: ${queryClient.getQueryCache().getAll().length}, kept: ${readKept('me') !== undefined}, snapshot: ${hasSnapshot('seen')}, state: ${authState()})`,
        ),
    });
    stops.push(onAuthState((state) => trace.push(state)));
    try {
      await endSession(true);
    } finally {
      p.token.clear = clear;
    }
    expect(trace).toEqual([
      'token(signOut sent: 1)',
      'pin(outbox: true, token: true)',
      'hints({}, outbox: false, token: null, cache: 0, kept: false, snapshot: false, state: signedIn)',
      'signedOut',
    ]);
    const [signOut] = await ctl.requests('/auth/sign-out');
    expect(signOut!.headers.authorization).toBe(`Bearer ${token}`);
  });

  it('three fetches answering 401 at once sign out locally, with no sign-out request', async () => {
    await signedIn();
    setToken('revoked');
    p.stored.token = 'revoked';
    stops.push(new QueryObserver(queryClient, queryOptions.me()).subscribe(() => {}));
    stops.push(new QueryObserver(queryClient, queryOptions.tags()).subscribe(() => {}));
    stops.push(new QueryObserver(queryClient, queryOptions.devices()).subscribe(() => {}));
    await until(() => authState() === 'signedOut');
    await new Promise((r) => setTimeout(r, 50));
    expect(await ctl.requests('/auth/sign-out')).toHaveLength(0);
    expect(p.stored.token).toBeNull();
    expect(getToken()).toBeNull();
    expect(localStorage.getItem(outboxKey)).toBeNull();
    expect(trace.filter((step) => step === 'pin').length).toBeGreaterThanOrEqual(1);
    const end = [p.stored.token, getToken(), authState(), queryClient.getQueryData(queryKeys.me)];
    await endSession(false);
    expect([p.stored.token, getToken(), authState(), queryClient.getQueryData(queryKeys.me)]).toEqual(end);
  });

  it('leaves a newer sign-in’s keychain token and PIN copy alone', async () => {
    await signedIn();
    p.stored.token = 'newer-window-token';
    await endSession(false);
    expect(p.stored.token).toBe('newer-window-token');
    expect(p.stored.cleared).toBe(0);
    expect(trace).not.toContain('pin');
    expect(authState()).toBe('signedOut');
    expect(getToken()).toBeNull();
  });

  it('completes locally when the server is unreachable', async () => {
    await signedIn();
    p.apiBase = unreachableBase;
    await endSession(true);
    expect(authState()).toBe('signedOut');
    expect(p.stored.token).toBeNull();
    expect(trace).toEqual(['pin', 'hints(snapshot: false)']);
  });

  it('the online event re-sends pending sheets only while signed in', async () => {
    const { user } = await signedIn();
    writeKept(`pending.${user.id}`, [{ id: 'offline-1', title: '', currency: null, createdAt: Date.now() }]);
    fireWindow('online');
    await until(async () => (await ctl.requests('/sheets')).length === 1);
    await endSession(false);
    fireWindow('online');
    await new Promise((r) => setTimeout(r, 50));
    expect(await ctl.requests('/sheets')).toHaveLength(1);
  });
});
