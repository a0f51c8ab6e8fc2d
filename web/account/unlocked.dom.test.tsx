// @vitest-environment jsdom
import { act, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  isUnlocked,
  lockAllNow,
  markUnlocked,
  onUnlockedChange,
  unlockedSheets,
  useUnlocked,
  type UnlockedSheets,
} from './unlocked.ts';
import { setPlatform } from '../platform/holder.ts';
import { installLockPin } from './lock/lockPin.ts';

beforeEach(() => {
  lockAllNow();
});

describe('the set', () => {
  it('is a new object on every change, and marking an id already in still tells', () => {
    const seen: UnlockedSheets[] = [unlockedSheets()];
    const told = vi.fn(() => void seen.push(unlockedSheets()));
    const stop = onUnlockedChange(told);
    markUnlocked('a');
    markUnlocked('a');
    markUnlocked('b');
    lockAllNow();
    stop();
    expect(told).toHaveBeenCalledTimes(4);
    expect(new Set(seen).size).toBe(5);
    expect(seen.map((set) => [...set])).toEqual([[], ['a'], ['a'], ['a', 'b'], []]);
  });

  it('lockAllNow on an empty set tells nobody and keeps the set', () => {
    const before = unlockedSheets();
    const told = vi.fn();
    const stop = onUnlockedChange(told);
    lockAllNow();
    stop();
    expect(told).not.toHaveBeenCalled();
    expect(unlockedSheets()).toBe(before);
  });

  it('isUnlocked answers for now', () => {
    markUnlocked('a');
    expect([isUnlocked('a'), isUnlocked('b')]).toEqual([true, false]);
    lockAllNow();
    expect(isUnlocked('a')).toBe(false);
  });
});

describe('useUnlocked', () => {
  function Probe({ id, renders }: { id: string; renders: { count: number } }) {
    renders.count++;
    return <p>{useUnlocked(id) ? 'open' : 'locked'}</p>;
  }

  it('draws again on every change of the set and never for an empty lock-all', () => {
    const renders = { count: 0 };
    render(<Probe id="a" renders={renders} />);
    expect([screen.getByText('locked'), renders.count]).toEqual([expect.anything(), 1]);

    act(() => lockAllNow());
    expect(renders.count).toBe(1);

    act(() => markUnlocked('a'));
    expect([screen.getByText('open'), renders.count]).toEqual([expect.anything(), 2]);

    // The same id again, and another sheet's id: the set changed, so the screen is drawn.
    act(() => markUnlocked('a'));
    act(() => markUnlocked('b'));
    expect(renders.count).toBe(4);

    act(() => lockAllNow());
    expect([screen.getByText('locked'), renders.count]).toEqual([expect.anything(), 5]);
    act(() => lockAllNow());
    expect(renders.count).toBe(5);
  });
});

describe('windows', () => {
  it('each window keeps its own set, and the host’s lock signal empties every one', async () => {
    // The host sends "lock-sheets" to every window's page.
    const host = {
      pages: [] as Array<() => void>,
      lockSheets: () => host.pages.forEach((lockSignal) => lockSignal()),
    };
    const fakePlatform = {
      onLockSignal: (callback: () => void) => {
        host.pages.push(callback);
        return () => {};
      },
    };
    setPlatform(fakePlatform);
    installLockPin();
    // A second window: its own copy of the interface's modules, started the same way.
    vi.resetModules();
    (await import('../platform/holder.ts')).setPlatform(fakePlatform);
    (await import('./lock/lockPin.ts')).installLockPin();
    const other = await import('./unlocked.ts');

    markUnlocked('a');
    expect(other.isUnlocked('a')).toBe(false);
    other.markUnlocked('b');
    host.lockSheets();
    expect([unlockedSheets().size, other.unlockedSheets().size]).toEqual([0, 0]);
  });
});
