// The user's preferences as the preference panes read and write them: shown at once through
// the cached record, sent to the server, and for appearance and theme applied to the window.
import { applyLook } from '../../screens/look.ts';
import { queryClient, queryKeys } from '../../sync/cache.ts';
import { preferencesMutation, runChange } from '../../sync/changes.ts';
import { localeDefaults } from '../../sync/locale.ts';
import { meQuery } from '../../sync/queries.ts';
import type { Me, Preferences } from '../../sync/types.ts';

/** The cached user's preferences, or the locale's defaults while the user has none. */
export function usePrefs(): Preferences {
  return meQuery().data?.preference ?? localeDefaults();
}

function cachedPrefs(): Preferences {
  return queryClient.getQueryData<Me>(queryKeys.me)?.preference ?? localeDefaults();
}

/**
 * Writes the change (a refusal shows the error toast and leaves the cached change until the
 * record is fetched again); a change of appearance or theme re-applies the window's look.
 */
export function writePreferences(patch: Partial<Preferences>): void {
  runChange(preferencesMutation, patch).catch(() => {
    // The change's own toast tells the user.
  });
  if (patch.appearance === undefined && !('theme' in patch)) return;
  const prefs = cachedPrefs();
  applyLook(patch.appearance ?? prefs.appearance, 'theme' in patch ? (patch.theme ?? null) : prefs.theme);
}
