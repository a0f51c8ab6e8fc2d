// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { lockedMode, type LockedState } from './LockedSheetPage.tsx';
import { unlockCodeKey, unlockCodeWindow, UnlockCodeStamp } from './stamp.ts';

describe('the page’s mode', () => {
  const base: LockedState = {
    touchAvailable: true,
    meLoaded: true,
    hasLockPin: true,
    touchGivenUp: false,
    useCode: false,
  };
  it.each<[Partial<LockedState>, string]>([
    [{ touchAvailable: undefined }, 'wait'],
    [{ meLoaded: false }, 'wait'],
    [{ meLoaded: false, touchAvailable: false }, 'wait'],
    [{}, 'touch'],
    [{ hasLockPin: false }, 'touch'],
    [{ touchGivenUp: true }, 'pin'],
    [{ useCode: true, hasLockPin: false }, 'code'],
    [{ touchAvailable: false }, 'pin'],
    [{ touchAvailable: false, hasLockPin: false }, 'code'],
  ])('%j → %s', (change, mode) => {
    expect(lockedMode({ ...base, ...change })).toBe(mode);
  });
});

describe('UnlockCodeStamp', () => {
  const now = 1_750_000_000_000;
  afterEach(() => localStorage.clear());

  it('keeps the address and the time only, and counts for nine minutes for that address', () => {
    UnlockCodeStamp.write('ann@example.org', now);
    expect(localStorage.getItem(unlockCodeKey)).toBe(`{"email":"ann@example.org","at":${now}}`);
    expect(UnlockCodeStamp.read('ann@example.org', now + unlockCodeWindow - 1)).toBe(now);
    expect(UnlockCodeStamp.read('ann@example.org', now + unlockCodeWindow)).toBeUndefined();
    expect(UnlockCodeStamp.read('bob@example.org', now)).toBeUndefined();
    UnlockCodeStamp.write('ann@example.org', undefined);
    expect(localStorage.getItem(unlockCodeKey)).toBeNull();
  });

  it.each(['not json', 'null', '{"email":"ann@example.org"}', '{"email":"ann@example.org","at":"1"}', '[]'])(
    'a stored %s is no stamp',
    (text) => {
      localStorage.setItem(unlockCodeKey, text);
      expect(UnlockCodeStamp.read('ann@example.org', now)).toBeUndefined();
    },
  );
});
