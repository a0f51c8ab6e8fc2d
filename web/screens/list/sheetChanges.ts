// Several sheets changed at once, one optimistic change each.
import { queryClient, queryKeys } from '../../sync/cache.ts';
import { runChange, type SheetChange } from '../../sync/changes.ts';
import type { MutationOptions } from '@tanstack/query-core';

/**
 * Runs one change per sheet side by side (each shown at once, a refusal putting the list back
 * with the error toast). A refused change puts back the list as it was before it, which may
 * also undo the others shown meanwhile, so after any refusal the list is fetched again.
 */
export async function runSheetChanges<V, C>(
  options: MutationOptions<unknown, unknown, SheetChange<V>, C>,
  changes: readonly SheetChange<V>[],
): Promise<void> {
  const results = await Promise.allSettled(changes.map((change) => runChange(options, change)));
  if (results.some((result) => result.status === 'rejected'))
    void queryClient.invalidateQueries({ queryKey: queryKeys.sheets, exact: true });
}
