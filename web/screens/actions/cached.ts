// What the server-state cache holds of the signed-in user, read without fetching.
import { queryClient, queryKeys } from '../../sync/cache.ts';
import type { Me, User } from '../../sync/types.ts';

/** The cached `Me` record, or none; never fetches. */
export function cachedMe(): Me | undefined {
  return queryClient.getQueryData<Me>(queryKeys.me);
}

/** The cached record's user, or none. */
export function cachedUser(): User | undefined {
  return cachedMe()?.user;
}
