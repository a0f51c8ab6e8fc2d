// The update checks over a stand-in updater and fake timers: the schedule, shared checks, the
// found version kept, the lasting toast and what a failure leaves.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { __test as holder, setPlatform } from '../../platform/holder.ts';
import {
  __test,
  checkForUpdate,
  onUpdateState,
  scheduleUpdateChecks,
  updateFirstDelay,
  updateInterval,
  updateState,
  type UpdateState,
} from './updates.ts';

const toasts = vi.hoisted(() => ({ shown: [] as unknown[][], errors: [] as unknown[][] }));
vi.mock('../../ui/toast.tsx', () => {
  const showToast = Object.assign((...args: unknown[]) => toasts.shown.push(args), {
    error: (...args: unknown[]) => toasts.errors.push(args),
  });
  return { showToast, endless: Number.POSITIVE_INFINITY };
});

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

function installPlatform(options: { mainWindow?: boolean; updates?: boolean } = {}) {
  const check = vi.fn<() => Promise<string | null>>(async () => null);
  const relaunch = vi.fn<() => Promise<void>>(async () => {});
  setPlatform({
    mainWindow: options.mainWindow ?? true,
    ...(options.updates !== false && { updates: { check, relaunch } }),
  });
  return { check, relaunch };
}

let states: UpdateState['state'][];
beforeEach(() => {
  __test.reset();
  toasts.shown.length = 0;
  toasts.errors.length = 0;
  states = [];
  onUpdateState(() => states.push(updateState().state));
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  holder.clear();
});

describe('scheduleUpdateChecks', () => {
  it.each([
    ['a sheet or print window', { mainWindow: false }],
    ['a copy without an updater', { updates: false }],
  ])('schedules nothing in %s', async (_name, options) => {
    vi.useFakeTimers();
    const { check } = installPlatform(options);
    scheduleUpdateChecks();
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(2 * updateInterval);
    expect(check).not.toHaveBeenCalled();
  });

  it('checks 10 s after start, then at 6 h and 12 h counted from the scheduling', async () => {
    vi.useFakeTimers();
    const { check } = installPlatform();
    scheduleUpdateChecks();
    const callsAt = async (ms: number) => {
      await vi.advanceTimersByTimeAsync(ms - Date.now() + start);
      return check.mock.calls.length;
    };
    const start = Date.now();
    expect(updateFirstDelay).toBe(10_000);
    expect(updateInterval).toBe(6 * 3_600_000);
    expect(await callsAt(updateFirstDelay - 1)).toBe(0);
    expect(await callsAt(updateFirstDelay)).toBe(1);
    expect(await callsAt(updateInterval - 1)).toBe(1);
    expect(await callsAt(updateInterval)).toBe(2);
    expect(await callsAt(2 * updateInterval)).toBe(3);
    expect(updateState()).toEqual({ state: 'latest' });
  });

  it('logs a scheduled failure with its text only and shows nothing; the next one tries again', async () => {
    vi.useFakeTimers();
    const { check } = installPlatform();
    const failure = Object.assign(new Error('the feed could not be read'), { url: 'https://feed.example/x?key=1' });
    check.mockRejectedValueOnce(failure);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    scheduleUpdateChecks();
    await vi.advanceTimersByTimeAsync(updateFirstDelay);
    expect(warn.mock.calls).toEqual([['Update check failed', 'the feed could not be read']]);
    expect(updateState()).toEqual({ state: 'failed' });
    expect([toasts.shown, toasts.errors]).toEqual([[], []]);
    check.mockResolvedValueOnce('0.1.15');
    await vi.advanceTimersByTimeAsync(updateInterval);
    expect(updateState()).toEqual({ state: 'ready', version: '0.1.15' });
  });
});

describe('checkForUpdate', () => {
  it('goes through checking to latest, failed or ready', async () => {
    const { check } = installPlatform();
    await expect(checkForUpdate()).resolves.toBeNull();
    check.mockRejectedValueOnce('no answer from the feed');
    await expect(checkForUpdate()).rejects.toBe('no answer from the feed');
    check.mockResolvedValueOnce('0.1.15');
    await expect(checkForUpdate()).resolves.toBe('0.1.15');
    expect(states).toEqual(['checking', 'latest', 'checking', 'failed', 'checking', 'ready']);
    expect(updateState()).toEqual({ state: 'ready', version: '0.1.15' });
  });

  it('makes one updater call, one "checking" and one toast for checks that overlap', async () => {
    const { check } = installPlatform();
    const answer = deferred<string | null>();
    check.mockReturnValueOnce(answer.promise);
    const checks = [checkForUpdate(true), checkForUpdate(), checkForUpdate(true)];
    answer.resolve('0.1.15');
    expect(await Promise.all(checks)).toEqual(['0.1.15', '0.1.15', '0.1.15']);
    expect(check).toHaveBeenCalledTimes(1);
    expect(states).toEqual(['checking', 'ready']);
    expect(toasts.shown).toHaveLength(1);
  });

  it('shows no toast for a quiet check that finds one', async () => {
    const { check } = installPlatform();
    check.mockResolvedValueOnce('0.1.15');
    await expect(checkForUpdate(true)).resolves.toBe('0.1.15');
    expect(updateState()).toEqual({ state: 'ready', version: '0.1.15' });
    expect(toasts.shown).toEqual([]);
  });

  it('shows the lasting toast with Restart, which relaunches', async () => {
    const { check, relaunch } = installPlatform();
    check.mockResolvedValueOnce('0.1.15');
    await checkForUpdate();
    expect(toasts.shown).toHaveLength(1);
    const [title, options] = toasts.shown[0] as [string, Record<string, any>];
    expect(title).toBe('Vorlin 0.1.15 is ready');
    expect(options.description).toBe('It opens with the next launch.');
    expect(options.duration).toBe(Number.POSITIVE_INFINITY);
    expect(options.action.label).toBe('Restart');
    options.action.run();
    await vi.waitFor(() => expect(relaunch).toHaveBeenCalledTimes(1));
  });

  it('answers a found version at once afterwards: no call, no state change, no second toast', async () => {
    const { check } = installPlatform();
    check.mockResolvedValueOnce('0.1.15');
    await checkForUpdate();
    states.length = 0;
    await expect(checkForUpdate(true)).resolves.toBe('0.1.15');
    await expect(checkForUpdate()).resolves.toBe('0.1.15');
    expect(check).toHaveBeenCalledTimes(1);
    expect(states).toEqual([]);
    expect(toasts.shown).toHaveLength(1);
  });
});
