import {
  control,
  installTestPlatform,
  startTestServer,
  until,
  type Control,
  type RunningServer,
  type TestPlatform,
} from '../../sync/testing/harness.ts';
import { pbkdf2Sync } from 'node:crypto';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../sync/apiError.ts';
import { queryClient, queryKeys } from '../../sync/cache.ts';
import { api, setToken } from '../../sync/client.ts';
import { __test as syncServices } from '../../sync/services.ts';
import { endSession } from '../../sync/signInSession.ts';
import type { Me } from '../../sync/types.ts';
import type { Platform } from '../../platform/types.ts';
import { isUnlocked, markUnlocked } from '../unlocked.ts';
import { __test as window, installLockPin, lockPinService, syncLockPinOnMe } from './lockPin.ts';
import { hashPin, toHex } from './pinHash.ts';
import { __test as internals, pinFailureText, type FailedPinCheck } from './service.ts';
import { fakeHash, fakeHashOf, fakePinStore, type FakePinStore } from './testing/fakes.ts';

type LockTestPlatform = TestPlatform & Pick<Platform, 'pinCopy' | 'pinHash' | 'onLockSignal'>;

let server: RunningServer;
let ctl: Control;
let p: LockTestPlatform;
let store: FakePinStore;
let lockSignals: Array<() => void>;
let user: { id: string; email: string };
let token: string;
let realSend: TestPlatform['send'];

beforeAll(async () => {
  server = await startTestServer();
  ctl = control(server);
  p = installTestPlatform(server.apiBase) as LockTestPlatform;
  realSend = p.send;
});
afterAll(async () => {
  await server.close();
});
// Nothing here writes to the console: not the PIN, the salt, the hash or the copy, nor anything else.
const consoleCalls = (['log', 'info', 'warn', 'error', 'debug'] as const).map((name) => vi.spyOn(console, name));
afterEach(() => {
  for (const spy of consoleCalls) expect(spy).not.toHaveBeenCalled();
});
beforeEach(async () => {
  await ctl.reset();
  window.reset();
  syncServices.reset();
  queryClient.clear();
  store = fakePinStore();
  lockSignals = [];
  p.stored = { token: null, readFails: false, cleared: 0 };
  Object.assign(p, {
    send: realSend,
    pinCopy: store,
    pinHash: fakeHash(),
    onLockSignal: (callback: () => void) => {
      lockSignals.push(callback);
      return () => lockSignals.splice(lockSignals.indexOf(callback), 1);
    },
  });
  ({ user, token } = await ctl.user('ann@example.org'));
  setToken(token);
  p.stored.token = token;
});

const service = () => lockPinService();
const settled = () => internals.settled(service());
const why = (result: { ok: boolean }) => (result.ok ? 'ok' : (result as FailedPinCheck).why);

/** Another device of the same user (a session of its own) calls the server directly. */
async function fromAnotherDevice(method: string, path: string, body: unknown): Promise<Response> {
  const other = await ctl.user(user.email);
  return fetch(server.apiBase + path, {
    method,
    headers: { Authorization: `Bearer ${other.token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
}

describe('the copy', () => {
  it('is exactly the fields in their order, with the real hash and a fresh salt', async () => {
    p.pinHash = async (pin, salt) => toHex(await hashPin(pin, salt));
    const { lockPinUpdatedAt } = await service().set(user.id, { pin: '2468' });
    await settled();
    const text = store.text!;
    const match =
      /^\{"v":1,"userId":"([^"]+)","salt":"([0-9a-f]{32})","hash":"([0-9a-f]{64})","updatedAt":(\d+),"wrong":0\}$/.exec(
        text,
      );
    expect(match).not.toBeNull();
    const [, userId, salt, hash, updatedAt] = match!;
    expect([userId, Number(updatedAt)]).toEqual([user.id, lockPinUpdatedAt]);
    expect(hash).toBe(pbkdf2Sync('2468', Buffer.from(salt!, 'hex'), 600_000, 32, 'sha256').toString('hex'));
    expect(text).not.toContain('2468');
    // The keychain is the one place it is kept.
    expect(Object.values({ ...localStorage }).join('\n')).not.toContain(salt!);

    // Offline, a miss changes the count and nothing else, byte for byte.
    await ctl.fault({ path: '/me/lock-pin/check', drop: true });
    await expect(service().check(user.id, '1111')).resolves.toEqual({ ok: false, why: 'wrong' });
    expect(store.text).toBe(text.replace(/"wrong":0}$/, '"wrong":1}'));

    // Setting it again draws a new salt.
    await service().set(user.id, { pin: '1357', currentPin: '2468' });
    await settled();
    expect(JSON.parse(store.text!).salt).not.toBe(salt);
  });
});

describe('the server’s answers', () => {
  beforeEach(async () => {
    await api.setLockPin({ pin: '2468' });
  });

  it('wrong PINs answer wrong, then the limit stops with Retry-After, said without the wait', async () => {
    for (let i = 0; i < 5; i++)
      await expect(service().check(user.id, '0000')).resolves.toEqual({ ok: false, why: 'wrong' });
    const stopped = await service().check(user.id, '2468');
    // The server counts the wait down from the fifth miss: a second may pass before it answers.
    expect(stopped).toEqual({ ok: false, why: 'stopped', retryAfter: expect.any(Number) });
    expect((stopped as FailedPinCheck & { retryAfter: number }).retryAfter).toBeGreaterThanOrEqual(895);
    expect((stopped as FailedPinCheck & { retryAfter: number }).retryAfter).toBeLessThanOrEqual(900);
    expect(pinFailureText(stopped as FailedPinCheck)).toBe(
      'Too many wrong PINs. Try again later, or reset it by email.',
    );
    await settled();
    expect(store.writes).toEqual([]);
  });

  it('an account without a PIN answers no_pin', async () => {
    const other = await ctl.user('bo@example.org');
    setToken(other.token);
    await expect(service().check(other.user.id, '2468')).resolves.toEqual({ ok: false, why: 'no_pin' });
  });

  it('an accepted PIN writes the copy; offline the copy answers; back online the count goes to 0', async () => {
    await expect(service().check(user.id, '2468')).resolves.toEqual({ ok: true });
    await settled();
    const written = store.text!;
    expect(JSON.parse(written)).toMatchObject({ userId: user.id, wrong: 0 });

    await ctl.fault({ path: '/me/lock-pin/check', drop: true });
    const offline: string[] = [];
    for (const pin of ['1', '2', '3', '4', '5', '2468']) offline.push(why(await service().check(user.id, pin)));
    expect(offline).toEqual(['wrong', 'wrong', 'wrong', 'wrong', 'offline_stopped', 'offline_stopped']);

    await ctl.clearFaults();
    await expect(service().check(user.id, '2468')).resolves.toEqual({ ok: true });
    await settled();
    expect(store.text).toBe(written);
  });

  it('the first check after the PIN changed on another device writes a new salt', async () => {
    await service().check(user.id, '2468');
    await settled();
    const before = JSON.parse(store.text!);
    await new Promise((r) => setTimeout(r, 2));
    expect((await fromAnotherDevice('PUT', '/me/lock-pin', { pin: '1357', currentPin: '2468' })).status).toBe(200);
    await expect(service().check(user.id, '1357')).resolves.toEqual({ ok: true });
    await settled();
    const after = JSON.parse(store.text!);
    expect(after.salt).not.toBe(before.salt);
    expect(after.hash).toBe(fakeHashOf('1357', after.salt));
    expect(after.updatedAt).toBeGreaterThan(before.updatedAt);
  });

  it('without a copy, no answer from the server is "offline"', async () => {
    await ctl.fault({ path: '/me/lock-pin/check', drop: true });
    const result = await service().check(user.id, '2468');
    expect(result).toEqual({ ok: false, why: 'offline' });
    expect(pinFailureText(result as FailedPinCheck)).toBe('Connect to the internet to use your PIN on this device.');
  });

  it.each([
    ['an unknown code', { status: 500, json: { error: { code: 'server_error' } } }, ApiError],
    [
      'a body that is not JSON',
      { status: 502, text: '<html>Bad gateway</html>', contentType: 'text/html' },
      SyntaxError,
    ],
  ])('%s fails the check with that error', async (_name, fault, kind) => {
    await ctl.fault({ path: '/me/lock-pin/check', ...fault });
    await expect(service().check(user.id, '2468')).rejects.toBeInstanceOf(kind);
  });
});

describe('signing out', () => {
  beforeEach(async () => {
    installLockPin();
    await api.setLockPin({ pin: '2468' });
  });

  it('leaves no copy, even when a check the server accepted answers during the sign-out', async () => {
    await service().check(user.id, '2468');
    await settled();
    expect(store.text).not.toBeNull();

    // The next check's answer is held on its way back until the sign-out is done.
    let answered!: () => void;
    let release!: () => void;
    const back = new Promise<void>((r) => (answered = r));
    const gate = new Promise<void>((r) => (release = r));
    const send = p.send;
    p.send = async (url, options) => {
      const answer = await send(url, options);
      if (!url.endsWith('/me/lock-pin/check')) return answer;
      answered();
      await gate;
      return answer;
    };
    const checked = service().check(user.id, '2468');
    await back;
    await endSession();
    expect(store.text).toBeNull();
    release();
    await expect(checked).resolves.toEqual({ ok: true });
    await settled();
    expect(store.text).toBeNull();
    expect(store.writes.at(-1)).toBeNull();
  });

  it('waits for a copy write under way before clearing', async () => {
    const save = store.holdNextSave();
    await service().check(user.id, '2468');
    await save.started;
    const ended = endSession();
    await new Promise((r) => setTimeout(r, 20));
    save.release();
    await ended;
    expect(store.text).toBeNull();
  });
});

describe('following the user’s record', () => {
  let other: Awaited<ReturnType<Control['user']>>;
  const fetchMe = (as = token) => {
    setToken(as);
    return queryClient.fetchQuery({ queryKey: queryKeys.me, queryFn: () => api.me(), staleTime: 0, retry: false });
  };
  const copyKept = async () => {
    await settled();
    return store.text !== null;
  };

  beforeEach(async () => {
    syncLockPinOnMe();
    other = await ctl.user('bo@example.org');
    await service().set(user.id, { pin: '2468' });
    await settled();
  });

  it('keeps the copy while the record fits', async () => {
    await fetchMe();
    expect(await copyKept()).toBe(true);
  });

  it('clears it once the record tells of a later PIN', async () => {
    await new Promise((r) => setTimeout(r, 2));
    await fromAnotherDevice('PUT', '/me/lock-pin', { pin: '1357', currentPin: '2468' });
    await fetchMe();
    await until(() => store.text === null);
  });

  it('clears it for another user’s record', async () => {
    await fetchMe(other.token);
    await until(() => store.text === null);
  });

  it('does nothing when the fetch fails', async () => {
    await fromAnotherDevice('PUT', '/me/lock-pin', { pin: '1357', currentPin: '2468' });
    await ctl.fault({ path: '/me', status: 500, json: { error: { code: 'server_error' } } });
    await expect(fetchMe()).rejects.toBeInstanceOf(ApiError);
    expect(await copyKept()).toBe(true);
  });

  it('ignores a sync that fails', async () => {
    store.failNext('clear');
    await fetchMe(other.token);
    await until(() => store.reads >= 2);
    await settled();
    expect(store.text).not.toBeNull();
  });

  it('follows a record set by hand in the cache, too', async () => {
    const record = queryClient.getQueryData<Me>(queryKeys.me) ?? ((await fetchMe()) as Me);
    queryClient.setQueryData<Me>(queryKeys.me, { ...record, user: { ...record.user, id: other.user.id } });
    await until(() => store.text === null);
  });
});

describe('the lock signal', () => {
  it('locks every sheet this window unlocked', () => {
    installLockPin();
    markUnlocked('s1');
    for (const signal of lockSignals) signal();
    expect(isUnlocked('s1')).toBe(false);
  });
});
