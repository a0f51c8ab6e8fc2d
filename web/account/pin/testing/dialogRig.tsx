// Component tests of the PIN dialog and its callers: a Platform with the test build's own
// words and a scriptable device unlock, the user's record in the cache, the server calls the
// dialog makes as spies, and the host mounted as the gate mounts it.
import { act, render, screen, within } from '@testing-library/react';
import { StrictMode } from 'react';
import { vi, type Mock } from 'vitest';
import { setPlatform } from '../../../platform/holder.ts';
import type { Platform } from '../../../platform/types.ts';
import { queryClient, queryKeys } from '../../../sync/cache.ts';
import { api } from '../../../sync/client.ts';
import { meRecord } from '../../../sync/testing/records.ts';
import type { Me } from '../../../sync/types.ts';
import { testWords } from '../../../testing/platform.ts';
import { Toaster } from '../../../ui/toast.tsx';
import { __test as lockWindow, lockPinService } from '../../lock/lockPin.ts';
import { fakeHash, fakePinStore } from '../../lock/testing/fakes.ts';
import type { LockPinRequest } from '../../../sync/types.ts';
import { PinDialogHost } from '../PinDialog.tsx';
import { requestPin, type PinRequest } from '../request.ts';

export type DialogPlatform = Pick<
  Platform,
  'deviceWord' | 'unlockName' | 'canUnlock' | 'unlock' | 'pinCopy' | 'pinHash' | 'onLockSignal'
> & { canUnlock: Mock<() => Promise<boolean>>; unlock: Mock<(reason: string) => Promise<boolean>> };

export interface DialogRig {
  platform: DialogPlatform;
  me: Me;
  /** PUT /me/lock-pin as the lock PIN service sends it. */
  set: Mock<(userId: string, body: LockPinRequest) => Promise<{ lockPinUpdatedAt: number }>>;
  sendCode: Mock<() => Promise<void>>;
  fetchMe: Mock<() => Promise<Me>>;
}

/** Installs the Platform, the record and the spies; the record says whether the user has a PIN. */
export function dialogRig(options: { hasLockPin?: boolean } = {}): DialogRig {
  lockWindow.reset();
  queryClient.clear();
  localStorage.clear();
  const platform: DialogPlatform = {
    deviceWord: testWords.deviceWord,
    unlockName: testWords.unlockName,
    canUnlock: vi.fn(async () => false),
    unlock: vi.fn(async () => false),
    pinCopy: fakePinStore(),
    pinHash: fakeHash(),
    onLockSignal: () => () => {},
  };
  setPlatform(platform);
  const me: Me = { ...meRecord('ann', true), hasLockPin: options.hasLockPin ?? false };
  queryClient.setQueryData(queryKeys.me, me);
  const set = vi.spyOn(lockPinService(), 'set').mockResolvedValue({ lockPinUpdatedAt: 1 }) as DialogRig['set'];
  const sendCode = vi.spyOn(api, 'sendUnlockCode').mockResolvedValue(undefined) as DialogRig['sendCode'];
  const fetchMe = vi.spyOn(api, 'me').mockImplementation(async () => me) as DialogRig['fetchMe'];
  return { platform, me, set, sendCode, fetchMe };
}

/** The host as the gate draws it (strict mode, as the app runs), with the window's toasts. */
export function renderHost(): void {
  render(
    <StrictMode>
      <PinDialogHost />
      <Toaster />
    </StrictMode>,
  );
}

/** Asks for the dialog; gives the caller's outcome, readable at any time. */
export function ask(request: PinRequest) {
  const outcome: { value?: boolean; error?: unknown; settled: boolean } = { settled: false };
  act(() => {
    requestPin(request).then(
      (value) => Object.assign(outcome, { value, settled: true }),
      (error: unknown) => Object.assign(outcome, { error, settled: true }),
    );
  });
  return outcome;
}

export const dialog = () => screen.getByRole('dialog');
export const field = (label: string) => within(dialog()).getByLabelText(label, { selector: 'input' });
/** The group of a digit field ("New PIN, 2 of 4 digits"). */
export const row = (label: string) => within(dialog()).getByRole('group', { name: new RegExp(`^${label}, `) });
/** The error text shown under the field of that label, if any. */
export function errorUnder(label: string): string | null {
  const block = row(label).parentElement!;
  return within(block).queryByRole('alert')?.textContent ?? null;
}
export const button = (name: string) => within(dialog()).getByRole('button', { name });
