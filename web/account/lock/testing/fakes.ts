// Test support for the lock PIN service: a copy store that keeps every write and fails or
// holds on request, server answers given in advance, and a hash that costs nothing.
import type { LockPinRequest } from '../../../sync/types.ts';
import type { LockPinServiceParts, PinCopyStore } from '../service.ts';

export interface Held {
  /** Resolves once the held operation has been called. */
  started: Promise<void>;
  release(): void;
}

export interface FakePinStore extends PinCopyStore {
  /** What is stored now. */
  text: string | null;
  /** Every write as it landed: the saved text, or null for a clear. */
  writes: Array<string | null>;
  reads: number;
  /** The next call of that operation fails (as the host fails: with a plain text). */
  failNext(operation: 'read' | 'save' | 'clear'): void;
  /** The next save waits until released before it lands. */
  holdNextSave(): Held;
}

export const storeFailureText = 'the Secret Service is not available';

function held(): Held & { wait(): Promise<void> } {
  let start!: () => void;
  let release!: () => void;
  const started = new Promise<void>((r) => (start = r));
  const released = new Promise<void>((r) => (release = r));
  return {
    started,
    release,
    wait: () => {
      start();
      return released;
    },
  };
}

export function fakePinStore(initial: string | null = null): FakePinStore {
  const failing = new Set<string>();
  const holds: Array<ReturnType<typeof held>> = [];
  const failIfAsked = (operation: string) => {
    if (failing.delete(operation)) throw storeFailureText;
  };
  const store: FakePinStore = {
    text: initial,
    writes: [],
    reads: 0,
    failNext: (operation) => void failing.add(operation),
    holdNextSave() {
      const h = held();
      holds.push(h);
      return h;
    },
    async read() {
      store.reads++;
      failIfAsked('read');
      return store.text;
    },
    async save(text) {
      const h = holds.shift();
      if (h) await h.wait();
      failIfAsked('save');
      store.text = text;
      store.writes.push(text);
    },
    async clear() {
      failIfAsked('clear');
      store.text = null;
      store.writes.push(null);
    },
  };
  return store;
}

const utf8Hex = (text: string) =>
  Array.from(new TextEncoder().encode(text), (b) => b.toString(16).padStart(2, '0')).join('');

/** The fake hash of a PIN: its UTF-8 in hexadecimal, padded to 32 digits, then the salt. */
export function fakeHashOf(pin: string, saltHex: string): string {
  return utf8Hex(pin).padEnd(32, '0') + saltHex;
}

export interface FakeHash {
  (pin: string, saltHex: string): Promise<string>;
  calls: number;
  failNext(): void;
}

/** The fake hash as the service calls it, counting calls; it answers after a turn. */
export function fakeHash(): FakeHash {
  let failing = false;
  const hash = (async (pin: string, saltHex: string) => {
    hash.calls++;
    await new Promise((r) => setTimeout(r, 0));
    if (failing) {
      failing = false;
      throw new Error('hashing failed');
    }
    return fakeHashOf(pin, saltHex);
  }) as FakeHash;
  hash.calls = 0;
  hash.failNext = () => void (failing = true);
  return hash;
}

/** Salts 1, 2, 3 … as 32 hexadecimal digits. */
export const saltNumber = (n: number) => n.toString(16).padStart(32, '0');

export function saltSequence(): () => string {
  let n = 0;
  return () => saltNumber(++n);
}

/** One server answer: a lockPinUpdatedAt, a failure, or an answer still on its way. */
export type ScriptedAnswer = number | Error | Promise<number>;

export interface ScriptedApi {
  api: LockPinServiceParts['api'];
  /** The answers still to give, first first. */
  answers: ScriptedAnswer[];
  calls: Array<{ checked: string } | { set: LockPinRequest }>;
}

export function scriptedApi(answers: ScriptedAnswer[] = []): ScriptedApi {
  const scripted: ScriptedApi = {
    answers,
    calls: [],
    api: {
      checkLockPin: (pin) => {
        scripted.calls.push({ checked: pin });
        return next();
      },
      setLockPin: (body) => {
        scripted.calls.push({ set: body });
        return next();
      },
    },
  };
  async function next(): Promise<{ lockPinUpdatedAt: number }> {
    const answer = scripted.answers.shift();
    if (answer === undefined) throw new Error('the test scripted no further server answer');
    if (answer instanceof Error) throw answer;
    return { lockPinUpdatedAt: await answer };
  }
  return scripted;
}
