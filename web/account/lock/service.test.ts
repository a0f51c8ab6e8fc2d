import { describe, expect, it } from 'vitest';
import { ApiError } from '../../sync/apiError.ts';
import type { Me } from '../../sync/types.ts';
import { constantTimeEqual } from './constantTime.ts';
import { createPageLocks, type CopyLocks } from './locks.ts';
import {
  __test as internals,
  createLockPinService,
  pinFailureText,
  type FailedPinCheck,
  type PinCheckResult,
} from './service.ts';
import {
  fakeHash,
  fakeHashOf,
  fakePinStore,
  saltNumber,
  saltSequence,
  scriptedApi,
  type ScriptedAnswer,
} from './testing/fakes.ts';

const right = '1234';
const at = 1_700_000_000_000;
const s0 = 'aa'.repeat(16);
const s1 = saltNumber(1);

/** A copy's text as it is stored, spelled out. */
function copy(
  wrong: number | string,
  {
    user = 'u1',
    salt = s0,
    pin = right,
    updatedAt = at,
  }: { user?: string; salt?: string; pin?: string; updatedAt?: number } = {},
): string {
  const count = typeof wrong === 'number' ? String(wrong) : wrong;
  return `{"v":1,"userId":"${user}","salt":"${salt}","hash":"${fakeHashOf(pin, salt)}","updatedAt":${updatedAt},"wrong":${count}}`;
}

const offline = () => new ApiError(0, 'network');

function parts(before: string | null, answers: ScriptedAnswer[] = [], locks: CopyLocks = createPageLocks()) {
  const store = fakePinStore(before);
  const server = scriptedApi(answers);
  const hash = fakeHash();
  const service = createLockPinService({ api: server.api, store, hash, salt: saltSequence(), locks });
  return { store, server, hash, service };
}

const me = (id: string, lockPinUpdatedAt: number | null): Me => ({
  user: { id, name: id, username: id, email: `${id}@example.org`, avatarUrl: null, avatarColor: null },
  preference: null,
  hasLockPin: lockPinUpdatedAt !== null,
  lockPinUpdatedAt,
  signInWith: null,
});

interface Row {
  name: string;
  before: string | null;
  answer: ScriptedAnswer;
  pin?: string;
  fail?: Array<'read' | 'save' | 'clear' | 'hash'>;
  /** What check answers, or the error it rejects with ('rejects': any). */
  result: PinCheckResult | Error | 'rejects';
  /** The copy afterwards; the copy before when left out. */
  after?: string | null;
  hashCalls?: number;
}

const unknownCode = new ApiError(500, 'server_error');
const notJson = new SyntaxError('Unexpected token < in JSON');
const notApi = new TypeError('not an ApiError');

const rows: Row[] = [
  // The server decides.
  {
    name: 'accepted, no copy yet: a new copy',
    before: null,
    answer: at,
    result: { ok: true },
    after: copy(0, { salt: s1 }),
  },
  { name: 'accepted, the copy fits: left alone', before: copy(0), answer: at, result: { ok: true }, hashCalls: 0 },
  {
    name: 'accepted after offline misses: the count goes to 0, salt and hash kept',
    before: copy(3),
    answer: at,
    result: { ok: true },
    after: copy(0),
    hashCalls: 0,
  },
  {
    name: 'accepted after the PIN changed elsewhere: a new salt',
    before: copy(0, { pin: '9999' }),
    answer: at + 1,
    result: { ok: true },
    after: copy(0, { salt: s1, updatedAt: at + 1 }),
  },
  {
    name: 'accepted with another user’s copy: this user’s copy',
    before: copy(2, { user: 'u2' }),
    answer: at,
    result: { ok: true },
    after: copy(0, { salt: s1 }),
  },
  {
    name: 'accepted with a damaged count: written again with 0',
    before: copy('"x"'),
    answer: at,
    result: { ok: true },
    after: copy(0),
  },
  {
    name: 'refused as wrong',
    before: copy(0),
    answer: new ApiError(403, 'wrong_pin'),
    pin: '0000',
    result: { ok: false, why: 'wrong' },
  },
  {
    name: 'rate limited, with Retry-After',
    before: copy(0),
    answer: new ApiError(429, 'rate_limited', 900),
    result: { ok: false, why: 'stopped', retryAfter: 900 },
  },
  {
    name: 'rate limited, without Retry-After',
    before: null,
    answer: new ApiError(429, 'rate_limited'),
    result: { ok: false, why: 'stopped', retryAfter: undefined },
  },
  {
    name: 'no PIN on the account',
    before: null,
    answer: new ApiError(409, 'no_pin'),
    result: { ok: false, why: 'no_pin' },
  },
  { name: 'an unknown code is the check’s failure', before: copy(0), answer: unknownCode, result: unknownCode },
  { name: 'a body that is not JSON is the check’s failure', before: copy(0), answer: notJson, result: notJson },
  { name: 'an error that is not the server’s is the check’s failure', before: copy(0), answer: notApi, result: notApi },

  // The refresh after an accepted PIN fails: the check is still ok.
  {
    name: 'refresh: the save fails, the copy is cleared',
    before: copy(3),
    answer: at,
    fail: ['save'],
    result: { ok: true },
    after: null,
  },
  {
    name: 'refresh: the save and the clear fail, the copy stays',
    before: copy(3),
    answer: at,
    fail: ['save', 'clear'],
    result: { ok: true },
  },
  {
    name: 'refresh: the hash fails, the copy is cleared',
    before: null,
    answer: at,
    fail: ['hash'],
    result: { ok: true },
    after: null,
  },
  {
    name: 'refresh: a failed read is no copy, so a new one',
    before: copy(3),
    answer: at,
    fail: ['read'],
    result: { ok: true },
    after: copy(0, { salt: s1 }),
  },

  // No answer from the server: the copy decides.
  { name: 'offline, no copy', before: null, answer: offline(), result: { ok: false, why: 'offline' } },
  { name: 'offline, the text {}', before: '{}', answer: offline(), result: { ok: false, why: 'offline' } },
  {
    name: 'offline, a text that is not JSON',
    before: 'not json',
    answer: offline(),
    result: { ok: false, why: 'offline' },
  },
  {
    name: 'offline, another format version',
    before: copy(0).replace('"v":1', '"v":2'),
    answer: offline(),
    result: { ok: false, why: 'offline' },
  },
  {
    name: 'offline, a hash that is not a text',
    before: `{"v":1,"userId":"u1","salt":"${s0}","hash":7,"updatedAt":${at},"wrong":0}`,
    answer: offline(),
    result: { ok: false, why: 'offline' },
  },
  {
    name: 'offline, the read fails',
    before: copy(0),
    answer: offline(),
    fail: ['read'],
    result: { ok: false, why: 'offline' },
  },
  {
    name: 'offline, another user’s copy is left untouched',
    before: copy(1, { user: 'u2' }),
    answer: offline(),
    result: { ok: false, why: 'offline' },
    hashCalls: 0,
  },
  { name: 'offline, right PIN', before: copy(0), answer: offline(), result: { ok: true } },
  {
    name: 'offline, right PIN after 4 misses: ok and 0',
    before: copy(4),
    answer: offline(),
    result: { ok: true },
    after: copy(0),
  },
  {
    name: 'offline, right PIN after 5 misses: stopped without hashing',
    before: copy(5),
    answer: offline(),
    result: { ok: false, why: 'offline_stopped' },
    hashCalls: 0,
  },
  {
    name: 'offline, first miss',
    before: copy(0),
    answer: offline(),
    pin: '0000',
    result: { ok: false, why: 'wrong' },
    after: copy(1),
  },
  {
    name: 'offline, fourth miss',
    before: copy(3),
    answer: offline(),
    pin: '0000',
    result: { ok: false, why: 'wrong' },
    after: copy(4),
  },
  {
    name: 'offline, fifth miss already stops',
    before: copy(4),
    answer: offline(),
    pin: '0000',
    result: { ok: false, why: 'offline_stopped' },
    after: copy(5),
  },
  ...['"x"', '2.5', '-1', '7', 'null', '"3"'].map((damaged): Row => ({
    name: `offline, a damaged count ${damaged} counts as 5`,
    before: copy(damaged),
    answer: offline(),
    result: { ok: false, why: 'offline_stopped' },
    hashCalls: 0,
  })),
  {
    name: 'offline, a count without its field counts as 5',
    before: copy(0).replace(',"wrong":0', ''),
    answer: offline(),
    result: { ok: false, why: 'offline_stopped' },
  },
  {
    name: 'offline, the count cannot be written: the check fails',
    before: copy(1),
    answer: offline(),
    pin: '0000',
    fail: ['save'],
    result: 'rejects',
  },
  {
    name: 'offline, the reset count cannot be written: the check fails',
    before: copy(1),
    answer: offline(),
    fail: ['save'],
    result: 'rejects',
  },
  {
    name: 'offline, the hash fails',
    before: copy(2),
    answer: offline(),
    fail: ['hash'],
    result: { ok: false, why: 'offline' },
  },
];

describe('check', () => {
  it.each(rows)('$name', async (row) => {
    const { store, hash, service } = parts(row.before, [row.answer]);
    for (const what of row.fail ?? []) {
      if (what === 'hash') hash.failNext();
      else store.failNext(what);
    }
    const outcome = service.check('u1', row.pin ?? right);
    if (row.result === 'rejects') await expect(outcome).rejects.toBeInstanceOf(Error);
    else if (row.result instanceof Error) await expect(outcome).rejects.toBe(row.result);
    else await expect(outcome).resolves.toEqual(row.result);
    await internals.settled(service);
    expect(store.text).toBe(row.after === undefined ? row.before : row.after);
    if (row.after === undefined) expect(store.writes.filter((w) => w !== row.before)).toEqual([]);
    if (row.hashCalls !== undefined) expect(hash.calls).toBe(row.hashCalls);
  });

  it('answers ok before the copy is written', async () => {
    const { store, service } = parts(null, [at]);
    const save = store.holdNextSave();
    await expect(service.check('u1', right)).resolves.toEqual({ ok: true });
    await save.started;
    expect(store.writes).toEqual([]);
    save.release();
    await internals.settled(service);
    expect(store.text).toBe(copy(0, { salt: s1 }));
  });

  it('offline: four misses, the fifth stops, then even the right PIN until the server is reached', async () => {
    const { store, server, service } = parts(copy(0), Array.from({ length: 6 }, offline));
    const answers: string[] = [];
    for (const pin of ['1', '2', '3', '4', '5', right]) {
      const result = await service.check('u1', pin);
      answers.push(result.ok ? 'ok' : result.why);
    }
    expect(answers).toEqual(['wrong', 'wrong', 'wrong', 'wrong', 'offline_stopped', 'offline_stopped']);
    server.answers.push(at);
    await expect(service.check('u1', right)).resolves.toEqual({ ok: true });
    await internals.settled(service);
    expect(store.text).toBe(copy(0));
  });

  it('puts neither the PIN nor the copy in its failure', async () => {
    const { store, service } = parts(copy(1), [offline()]);
    store.failNext('save');
    const error = (await service.check('u1', '8642').catch((e: unknown) => e)) as Error;
    const told = `${String(error)} ${error.stack ?? ''} ${JSON.stringify(error)}`;
    for (const secret of ['8642', s0, fakeHashOf(right, s0), copy(1)]) expect(told).not.toContain(secret);
  });
});

describe('set', () => {
  it('writes a copy of the new PIN with a new salt every time, even at the same time', async () => {
    const { store, server, service } = parts(copy(2), [at, at]);
    await expect(service.set('u1', { pin: '2468', currentPin: right })).resolves.toEqual({ lockPinUpdatedAt: at });
    await service.set('u1', { pin: '1357', currentPin: '2468' });
    await internals.settled(service);
    expect(server.calls).toEqual([
      { set: { pin: '2468', currentPin: right } },
      { set: { pin: '1357', currentPin: '2468' } },
    ]);
    expect(store.writes).toEqual([copy(0, { salt: s1, pin: '2468' }), copy(0, { salt: saltNumber(2), pin: '1357' })]);
  });

  it('fails with the server’s refusal and leaves the copy', async () => {
    const refusal = new ApiError(409, 'pin_exists');
    const { store, service } = parts(copy(0), [refusal]);
    await expect(service.set('u1', { pin: '2468' })).rejects.toBe(refusal);
    await internals.settled(service);
    expect(store.writes).toEqual([]);
  });
});

describe('sync', () => {
  it.each([
    ['keeps the same user’s copy when the account has no PIN time', copy(0), me('u1', null), copy(0)],
    ['keeps a copy of the current PIN', copy(2), me('u1', at), copy(2)],
    ['clears a copy older than the PIN', copy(0), me('u1', at + 1), null],
    ['clears another user’s copy', copy(0), me('u2', null), null],
    [
      'clears a copy without a PIN time once the account has one',
      copy(0).replace(`${at}`, '"soon"'),
      me('u1', 1),
      null,
    ],
    ['leaves no copy alone', null, me('u1', at), null],
  ])('%s', async (_name, before, record, after) => {
    const { store, service } = parts(before);
    await service.sync(record);
    expect(store.text).toBe(after);
  });

  it('reads only after the queued writes', async () => {
    const { store, service } = parts(null, [at + 5]);
    const save = store.holdNextSave();
    await service.check('u1', right);
    const synced = service.sync(me('u1', at + 5));
    await save.started;
    save.release();
    await synced;
    expect(store.text).toBe(copy(0, { salt: s1, updatedAt: at + 5 }));
  });

  it('fails when the stale copy cannot be cleared', async () => {
    const { store, service } = parts(copy(0));
    store.failNext('clear');
    await expect(service.sync(me('u2', null))).rejects.toBeDefined();
  });
});

describe('the write chain', () => {
  it('runs refreshes one after another, in the order of the answers', async () => {
    const { store, service } = parts(null, [at, at + 1]);
    const first = store.holdNextSave();
    await service.check('u1', right);
    await service.check('u1', right);
    await first.started;
    // The second refresh has not even read the copy while the first one writes.
    expect(store.reads).toBe(1);
    first.release();
    await internals.settled(service);
    expect(store.writes).toEqual([copy(0, { salt: s1 }), copy(0, { salt: saltNumber(2), updatedAt: at + 1 })]);
  });

  it('the offline check reads after the queued writes', async () => {
    const { store, service } = parts(copy(3, { pin: '9999' }), [at + 1, offline()]);
    const save = store.holdNextSave();
    await service.check('u1', right);
    const offlineCheck = service.check('u1', right);
    await save.started;
    save.release();
    await expect(offlineCheck).resolves.toEqual({ ok: true });
    expect(store.text).toBe(copy(0, { salt: s1, updatedAt: at + 1 }));
  });

  it('forget clears only after the refresh under way, and a refresh queued before it writes nothing', async () => {
    const { store, service } = parts(null, [at, at + 1]);
    const save = store.holdNextSave();
    await service.check('u1', right);
    await service.check('u1', right);
    await save.started;
    const forgotten = service.forget();
    await new Promise((r) => setTimeout(r, 5));
    expect(store.writes).toEqual([]);
    save.release();
    await forgotten;
    expect(store.writes).toEqual([copy(0, { salt: s1 }), null]);
    await internals.settled(service);
    expect(store.text).toBeNull();
  });

  it('a check answered after forget writes nothing', async () => {
    let answer!: (at: number) => void;
    const { store, service } = parts(copy(0), [new Promise<number>((r) => (answer = r))]);
    const checked = service.check('u1', right);
    await service.forget();
    answer(at + 1);
    await expect(checked).resolves.toEqual({ ok: true });
    await internals.settled(service);
    expect(store.writes).toEqual([null]);
  });

  it('checks after forget write their copy again', async () => {
    const { store, service } = parts(copy(0), [at + 1]);
    await service.forget();
    await service.check('u1', right);
    await internals.settled(service);
    expect(store.text).toBe(copy(0, { salt: s1, updatedAt: at + 1 }));
  });

  it('forget fails when the copy cannot be cleared', async () => {
    const { store, service } = parts(copy(0));
    store.failNext('clear');
    await expect(service.forget()).rejects.toBeDefined();
  });
});

describe('several windows', () => {
  // Two windows' services share the one keychain item and the web context's lock manager.
  async function twoWindowsMissing(locks: CopyLocks) {
    const store = fakePinStore(copy(0));
    const windows = [0, 1].map(() =>
      createLockPinService({
        api: scriptedApi(Array.from({ length: 4 }, offline)).api,
        store,
        hash: fakeHash(),
        salt: saltSequence(),
        locks,
      }),
    );
    const answers = await Promise.all(
      ['1111', '2222', '3333', '4444'].flatMap((pin) => windows.map((window) => window.check('u1', pin))),
    );
    return { answers: answers.map((r) => (r.ok ? 'ok' : r.why)), store };
  }

  it('count at most five misses in all, then both stop', async () => {
    const shared = createPageLocks();
    const { answers, store } = await twoWindowsMissing(shared);
    expect(answers.filter((why) => why === 'wrong')).toHaveLength(4);
    expect(answers.filter((why) => why === 'offline_stopped')).toHaveLength(4);
    expect(store.text).toBe(copy(5));
  });

  it('without the shared lock more misses get through (what the lock is for)', async () => {
    const none: CopyLocks = { request: (_name, work) => work() };
    const { answers } = await twoWindowsMissing(none);
    expect(answers.filter((why) => why === 'wrong').length).toBeGreaterThan(4);
  });
});

describe('pinFailureText', () => {
  it.each<[FailedPinCheck, string]>([
    [{ ok: false, why: 'wrong' }, 'That PIN isn’t right.'],
    [{ ok: false, why: 'stopped', retryAfter: 900 }, 'Too many wrong PINs. Try again later, or reset it by email.'],
    [{ ok: false, why: 'offline' }, 'Connect to the internet to use your PIN on this device.'],
    [{ ok: false, why: 'offline_stopped' }, 'Too many wrong PINs. Connect to the internet to try again.'],
    [{ ok: false, why: 'no_pin' }, 'You don’t have a lock PIN yet.'],
  ])('%j', (result, text) => {
    expect(pinFailureText(result)).toBe(text);
  });
});

describe('constantTimeEqual', () => {
  const h = fakeHashOf(right, s0);
  it.each([
    ['equal', h, h, true],
    ['both empty', '', '', true],
    ['unequal', h, fakeHashOf('0000', s0), false],
    ['another length', h, h.slice(1), false],
    ['a difference in the first unit only', h, 'f' + h.slice(1), false],
    ['a difference in the last unit only', h, h.slice(0, -1) + 'b', false],
  ])('%s', (_name, a, b, equal) => {
    expect(constantTimeEqual(a, b)).toBe(equal);
  });
});
