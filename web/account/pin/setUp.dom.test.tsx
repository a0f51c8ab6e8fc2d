// @vitest-environment jsdom
// How a first PIN is set and the guard before locking: the device's unlock or an e-mailed
// code, and every failure shown as a toast with nothing locked.
import { act, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../sync/apiError.ts';
import { queryClient, queryKeys } from '../../sync/cache.ts';
import { pendingPin } from './request.ts';
import { ensureLockPin, setUpPin } from './setUp.ts';
import { dialogRig, renderHost, type DialogRig } from './testing/dialogRig.tsx';

let rig: DialogRig;
beforeEach(() => {
  rig = dialogRig();
  renderHost();
});
afterEach(() => {
  act(() => pendingPin()?.settle(false));
  vi.restoreAllMocks();
});

const dialogTitle = () => within(screen.getByRole('dialog')).getByRole('heading').textContent;

describe('setUpPin', () => {
  type Answer = boolean | 'throws';
  const scripted = (answer: Answer) => async () => {
    if (answer === 'throws') throw 'the fingerprint service is not running';
    return answer;
  };
  // [canUnlock, unlock] → the dialog that opens
  it.each<[Answer, Answer | null, string, string]>([
    [true, true, 'new', 'New PIN'],
    [true, false, 'reset', 'Code'],
    [false, null, 'reset', 'Code'],
    ['throws', null, 'reset', 'Code'],
  ])('canUnlock %s, unlock %s: the "%s" dialog', async (can, passes, mode, firstField) => {
    rig.platform.canUnlock.mockImplementation(scripted(can));
    if (passes !== null) rig.platform.unlock.mockImplementation(scripted(passes));
    const answer = setUpPin('Lock sheet');
    await waitFor(() => expect(pendingPin()).toBeDefined());
    expect(pendingPin()!.request).toEqual(
      mode === 'new' ? { mode: 'new', action: 'Lock sheet' } : { mode: 'reset', action: 'Lock sheet', first: true },
    );
    expect(dialogTitle()).toBe('Set a lock PIN');
    expect(screen.getByLabelText(firstField, { selector: 'input' })).toBeTruthy();
    expect(rig.platform.unlock.mock.calls).toEqual(passes === null ? [] : [['set a lock PIN']]);
    expect(rig.sendCode).toHaveBeenCalledTimes(mode === 'reset' ? 1 : 0);
    act(() => pendingPin()!.settle(false));
    await expect(answer).resolves.toBe(false);
  });

  it('fails when the device’s unlock itself fails', async () => {
    rig.platform.canUnlock.mockResolvedValue(true);
    rig.platform.unlock.mockRejectedValue('the fingerprint reader went away');
    await expect(setUpPin('Set PIN')).rejects.toBe('the fingerprint reader went away');
    expect(pendingPin()).toBeUndefined();
  });
});

describe('ensureLockPin', () => {
  it('with a cached record that has a PIN, runs the action without a server call', async () => {
    queryClient.setQueryData(queryKeys.me, { ...rig.me, hasLockPin: true });
    const action = vi.fn();
    await ensureLockPin(action);
    expect(action).toHaveBeenCalledTimes(1);
    expect(rig.fetchMe).not.toHaveBeenCalled();
    expect(rig.platform.canUnlock).not.toHaveBeenCalled();
  });

  it('without a record, fetches it; a failed fetch shows the network toast and runs nothing', async () => {
    queryClient.clear();
    rig.fetchMe.mockRejectedValue(new ApiError(0, 'network'));
    const action = vi.fn();
    await ensureLockPin(action);
    expect(rig.fetchMe).toHaveBeenCalledTimes(1);
    expect(await screen.findByText('Can’t reach Vorlin. Check your connection.')).toBeTruthy();
    expect(action).not.toHaveBeenCalled();
  });

  it('without a PIN, runs the action only once a first PIN is set', async () => {
    const action = vi.fn();
    const dismissed = ensureLockPin(action);
    await waitFor(() => expect(pendingPin()).toBeDefined());
    act(() => pendingPin()!.settle(false));
    await dismissed;
    expect(action).not.toHaveBeenCalled();

    const confirmed = ensureLockPin(action);
    await waitFor(() => expect(pendingPin()?.request.action).toBe('Lock sheet'));
    act(() => pendingPin()!.settle(true));
    await confirmed;
    expect(action).toHaveBeenCalledTimes(1);
  });

  it('a device unlock that fails shows its error toast and locks nothing', async () => {
    rig.platform.canUnlock.mockResolvedValue(true);
    rig.platform.unlock.mockRejectedValue('the fingerprint reader went away');
    const action = vi.fn();
    await ensureLockPin(action);
    expect(await screen.findByText('Can’t reach Vorlin. Check your connection.')).toBeTruthy();
    expect(action).not.toHaveBeenCalled();
    expect(pendingPin()).toBeUndefined();
  });
});
