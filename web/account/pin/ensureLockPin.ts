// The guard every action that locks a sheet passes: it runs the action only once the user
// has a lock PIN, asking for a first one when there is none.
import { ApiError } from '../../sync/apiError.ts';
import { queryClient, queryOptions } from '../../sync/cache.ts';
import { errorMessage } from '../../sync/errorMessages.ts';
import type { Me } from '../../sync/types.ts';
import { cachedMe } from '../../screens/actions/cached.ts';
import { showToast } from '../../ui/toast.tsx';

/** The confirming button of the dialog that sets a first PIN on the way to locking. */
export const lockSheetAction = 'Lock sheet';

/** The user's record from the cache, else fetched; none when it cannot be had. */
async function userRecord(): Promise<Me | undefined> {
  const cached = cachedMe();
  if (cached) return cached;
  try {
    return await queryClient.fetchQuery(queryOptions.me());
  } catch {
    return undefined;
  }
}

/**
 * Asks for a first PIN through the PIN dialog; true once one is set. The dialog is not part
 * of this build yet, so asking fails plainly instead of locking a sheet without a PIN.
 */
async function setUpPin(_action: string): Promise<boolean> {
  throw new Error('Setting a first lock PIN needs the PIN dialog, which this build does not have yet.');
}

/**
 * Runs `action` once the user has a lock PIN. Without the user's record (none cached and the
 * fetch failed) it shows the network toast and runs nothing; without a PIN it asks for a
 * first one and runs the action only when one was set.
 */
export async function ensureLockPin(action: () => void | Promise<void>): Promise<void> {
  const me = await userRecord();
  if (!me) {
    showToast.error(errorMessage(new ApiError(0, 'network')));
    return;
  }
  if (me.hasLockPin || (await setUpPin(lockSheetAction))) await action();
}
