// The signed-in user as the cache holds it, changed after the server took a change of it.
import { queryClient, queryKeys } from '../sync/cache.ts';
import type { Me, User } from '../sync/types.ts';

/** Replaces the user, or part of it, in the cached record (and refetches a record that is not cached). */
export function updateCachedUser(change: Partial<User>): void {
  const cached = queryClient.getQueryData<Me>(queryKeys.me);
  if (!cached) {
    void queryClient.invalidateQueries({ queryKey: queryKeys.me });
    return;
  }
  queryClient.setQueryData<Me>(queryKeys.me, { ...cached, user: { ...cached.user, ...change } });
}
