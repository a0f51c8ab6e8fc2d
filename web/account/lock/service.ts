// The lock PIN service: checks and sets the account's PIN through the server and keeps the
// offline copy of the last PIN the server accepted, so a PIN can be tried without a network.
import { isApiError } from '../../sync/apiError.ts';
import type { Api } from '../../sync/client.ts';
import type { LockPinRequest, Me } from '../../sync/types.ts';
import { constantTimeEqual } from './constantTime.ts';
import { copyText, copyUpdatedAt, offlinePinTries, parseCopy, withWrong, wrongCount, type StoredCopy } from './copy.ts';
import { pinCopyLockName, type CopyLocks } from './locks.ts';

export const pinDigits = 4;

export type PinFailure = 'wrong' | 'stopped' | 'offline' | 'offline_stopped' | 'no_pin';

export type FailedPinCheck =
  | { ok: false; why: Exclude<PinFailure, 'stopped'> }
  /** retryAfter: seconds from the server's Retry-After, when it sent one. */
  | { ok: false; why: 'stopped'; retryAfter: number | undefined };

export type PinCheckResult = { ok: true } | FailedPinCheck;

/** Where the copy's text is kept: the Platform's pinCopy. A failed read counts as no copy. */
export interface PinCopyStore {
  read(): Promise<string | null>;
  save(text: string): Promise<void>;
  clear(): Promise<void>;
}

export interface LockPinServiceParts {
  api: Pick<Api, 'checkLockPin' | 'setLockPin'>;
  store: PinCopyStore;
  /** The PIN's hash with the salt, both as hexadecimal digits. */
  hash: (pin: string, saltHex: string) => Promise<string>;
  /** A new salt as hexadecimal digits. */
  salt: () => string;
  /** The lock manager every window's service shares. */
  locks: CopyLocks;
}

export interface LockPinService {
  /** The PIN checked by the server, or against the copy when the server can't be reached. */
  check(userId: string, pin: string): Promise<PinCheckResult>;
  /** Sets or changes the PIN on the server; fails with the server's refusal. */
  set(userId: string, body: LockPinRequest): Promise<{ lockPinUpdatedAt: number }>;
  /** Drops a copy that no longer fits the user's record. */
  sync(me: Me): Promise<void>;
  /** Waits for the copy writes under way, then clears the copy (signing out). */
  forget(): Promise<void>;
}

/** The offline check could not store its count of wrong tries. */
export class PinCountNotStored extends Error {
  constructor() {
    super('the count of wrong PINs could not be stored on this device');
    this.name = 'PinCountNotStored';
  }
}

const failureTexts: Readonly<Record<PinFailure, string>> = {
  wrong: 'That PIN isn’t right.',
  stopped: 'Too many wrong PINs. Try again later, or reset it by email.',
  offline: 'Connect to the internet to use your PIN on this device.',
  offline_stopped: 'Too many wrong PINs. Connect to the internet to try again.',
  no_pin: 'You don’t have a lock PIN yet.',
};

/** The sentence for a failed check (the wait of "stopped" is not shown). */
export function pinFailureText(result: FailedPinCheck): string {
  return failureTexts[result.why];
}

const fail = (why: Exclude<PinFailure, 'stopped'>): FailedPinCheck => ({ ok: false, why });

export function createLockPinService(parts: LockPinServiceParts): LockPinService {
  const { api, store, hash, salt, locks } = parts;
  // Copy writes after accepted PINs, one after another; never rejects.
  let chain: Promise<void> = Promise.resolve();
  // Raised by forget: a refresh begun under an older generation writes nothing.
  let generation = 0;

  const underLock = <T>(work: () => Promise<T>): Promise<T> => locks.request(pinCopyLockName, work);

  async function readCopy(): Promise<StoredCopy | undefined> {
    let text: string | null;
    try {
      text = await store.read();
    } catch {
      return undefined;
    }
    return parseCopy(text);
  }

  async function drained(): Promise<void> {
    let tail: Promise<void>;
    do {
      tail = chain;
      await tail;
    } while (tail !== chain);
  }

  /** The copy made to fit a PIN the server accepted; on any failure the copy is cleared. */
  async function refresh(from: number, userId: string, pin: string, updatedAt: number, renew: boolean): Promise<void> {
    const current = () => generation === from;
    await underLock(async () => {
      if (!current()) return;
      try {
        const copy = await readCopy();
        if (!renew && copy && copy.userId === userId && copy.updatedAt === updatedAt) {
          if (copy.wrong !== 0 && current()) await store.save(withWrong(copy, 0));
          return;
        }
        const newSalt = salt();
        const text = copyText({ userId, salt: newSalt, hash: await hash(pin, newSalt), updatedAt, wrong: 0 });
        if (current()) await store.save(text);
      } catch {
        try {
          if (current()) await store.clear();
        } catch {
          // The copy stays as it was; the next accepted PIN writes it again.
        }
      }
    });
  }

  function queueRefresh(from: number, userId: string, pin: string, updatedAt: number, renew: boolean): void {
    chain = chain.then(() => refresh(from, userId, pin, updatedAt, renew)).catch(() => {});
  }

  async function offlineCheck(userId: string, pin: string): Promise<PinCheckResult> {
    await drained();
    return underLock(async () => {
      const copy = await readCopy();
      if (!copy || copy.userId !== userId) return fail('offline');
      const wrong = wrongCount(copy);
      if (wrong >= offlinePinTries) return fail('offline_stopped');
      let hashed: string;
      try {
        hashed = await hash(pin, copy.salt);
      } catch {
        return fail('offline');
      }
      const right = constantTimeEqual(hashed, copy.hash);
      const next = right ? 0 : wrong + 1;
      if (next !== copy.wrong) {
        try {
          await store.save(withWrong(copy, next));
        } catch {
          throw new PinCountNotStored();
        }
      }
      if (right) return { ok: true };
      return fail(next >= offlinePinTries ? 'offline_stopped' : 'wrong');
    });
  }

  const service: LockPinService = {
    async check(userId, pin) {
      const from = generation;
      let answer: { lockPinUpdatedAt: number };
      try {
        answer = await api.checkLockPin(pin);
      } catch (error) {
        if (!isApiError(error)) throw error;
        switch (error.code) {
          case 'network':
            return offlineCheck(userId, pin);
          case 'wrong_pin':
            return fail('wrong');
          case 'rate_limited':
            return { ok: false, why: 'stopped', retryAfter: error.retryAfter };
          case 'no_pin':
            return fail('no_pin');
          default:
            throw error;
        }
      }
      queueRefresh(from, userId, pin, answer.lockPinUpdatedAt, false);
      return { ok: true };
    },

    async set(userId, body) {
      const from = generation;
      const answer = await api.setLockPin(body);
      // Always a new salt and hash: a change within the same millisecond keeps the time.
      queueRefresh(from, userId, body.pin, answer.lockPinUpdatedAt, true);
      return answer;
    },

    async sync(me) {
      await drained();
      await underLock(async () => {
        const copy = await readCopy();
        if (!copy) return;
        const stale = copy.userId !== me.user.id || (me.lockPinUpdatedAt ?? 0) > copyUpdatedAt(copy);
        if (stale) await store.clear();
      });
    },

    async forget() {
      generation++;
      await drained();
      await underLock(() => store.clear());
    },
  };
  drains.set(service, drained);
  return service;
}

const drains = new WeakMap<LockPinService, () => Promise<void>>();

/** Test-only internals. */
export const __test = {
  /** Resolves once every copy write the service has queued has ended. */
  settled: (service: LockPinService): Promise<void> => drains.get(service)!(),
};
