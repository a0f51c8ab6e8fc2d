// How a first PIN is set, the guard every action that locks a sheet passes, and the fresh
// fetch of the user's record after the server took a PIN.
import { ApiError } from '../../sync/apiError.ts';
import { queryClient, queryKeys, queryOptions } from '../../sync/cache.ts';
import { errorMessage } from '../../sync/errorMessages.ts';
import type { Me } from '../../sync/types.ts';
import { platform } from '../../platform/holder.ts';
import type { Platform } from '../../platform/types.ts';
import { showToast } from '../../ui/toast.tsx';
import { requestPin } from './request.ts';

export type UnlockPlatform = Pick<Platform, 'canUnlock' | 'unlock' | 'unlockName' | 'deviceWord'>;

/** The device's own unlock (a fingerprint here): whether it can run; a failed check counts as no. */
export async function canUnlockHere(): Promise<boolean> {
  try {
    return (await platform<UnlockPlatform>().canUnlock()) === true;
  } catch {
    return false;
  }
}

/** Marks the user's record stale and waits for it to be fetched again where it is shown. */
export async function refreshMe(): Promise<void> {
  await queryClient.invalidateQueries({ queryKey: queryKeys.me });
}

/**
 * Sets the account's first PIN: confirmed by the device's unlock when it can run and passes,
 * else by a code e-mailed to the user (a reset that sets the first PIN). Fails when the
 * device's unlock itself fails; its callers show that failure.
 */
export async function setUpPin(action: string): Promise<boolean> {
  if (await canUnlockHere()) {
    if (await platform<UnlockPlatform>().unlock('set a lock PIN')) return requestPin({ mode: 'new', action });
  }
  return requestPin({ mode: 'reset', action, first: true });
}

/** The user's record from the cache, else fetched once; none when that fails. */
async function userRecord(): Promise<Me | undefined> {
  const cached = queryClient.getQueryData<Me>(queryKeys.me);
  if (cached) return cached;
  try {
    return (await queryClient.fetchQuery({ ...queryOptions.me(), retry: false })) ?? undefined;
  } catch {
    return undefined;
  }
}

/**
 * Runs the action only once the user has a lock PIN: at once when the record says so, after
 * `setUpPin` when it does not. Without any record it shows the network toast and stops; a
 * failed set-up shows its error toast. Nothing is locked unless the action runs.
 */
export async function ensureLockPin(action: () => void | Promise<void>): Promise<void> {
  const me = await userRecord();
  if (!me) {
    showToast.error(errorMessage(new ApiError(0, 'network')));
    return;
  }
  if (!me.hasLockPin) {
    let ready: boolean;
    try {
      ready = await setUpPin('Lock sheet');
    } catch (error) {
      showToast.error(errorMessage(error));
      return;
    }
    if (!ready) return;
  }
  await action();
}
