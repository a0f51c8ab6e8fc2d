// Changes that show in the cache before the server answers.
import { MutationObserver, type MutationOptions } from '@tanstack/query-core';
import { api } from './client.ts';
import { errorMessage } from './errorMessages.ts';
import { queryClient, queryKeys, type ChangeMeta } from './cache.ts';
import { readKept, writeKept } from './kept.ts';
import { localeDefaults } from './locale.ts';
import { services } from './services.ts';
import type { Me, Preferences, SheetListItem } from './types.ts';

export interface SheetChange<V> {
  id: string;
  value: V;
}

interface Before {
  before: SheetListItem[] | undefined;
}

/** A change of one sheet of the list, put back whole when the server refuses. */
export function sheetMutation<V>(
  call: (id: string, value: V) => Promise<unknown>,
  patch: (item: SheetListItem, value: V) => SheetListItem,
): MutationOptions<unknown, unknown, SheetChange<V>, Before> {
  return {
    meta: { ownFailure: true } satisfies ChangeMeta,
    async onMutate({ id, value }) {
      // A fetch answering after this change would overwrite it.
      await queryClient.cancelQueries({ queryKey: queryKeys.sheets, exact: true });
      const before = queryClient.getQueryData<SheetListItem[]>(queryKeys.sheets);
      if (before) {
        queryClient.setQueryData<SheetListItem[]>(
          queryKeys.sheets,
          before.map((item) => (item.id === id ? patch(item, value) : item)),
        );
      }
      return { before };
    },
    mutationFn: ({ id, value }) => call(id, value),
    onSuccess(_answer, { id, value }) {
      // The kept list takes the change the server took: the next start, offline or before
      // its first fetch answers, shows it too (a sheet just locked stays locked). A list
      // cleared meanwhile (signing out) stays cleared.
      const kept = readKept<SheetListItem[]>('sheets');
      if (!kept) return;
      const changed = kept.map((item) => (item.id === id ? patch(item, value) : item));
      writeKept('sheets', changed);
    },
    onError(error, _variables, context) {
      if (context?.before) queryClient.setQueryData(queryKeys.sheets, context.before);
      services().errorToast(errorMessage(error));
    },
  };
}

export const pinMutation = sheetMutation<boolean>(
  (id, pinned) => api.updateMine(id, { pinned }),
  (item, pinned) => ({ ...item, pinnedAt: pinned ? Date.now() : null }),
);

export const lockMutation = sheetMutation<boolean>(
  (id, locked) => api.updateMine(id, { locked }),
  (item, locked) => ({ ...item, locked }),
);

export const sheetTagsMutation = sheetMutation<string[]>(
  (id, tagIds) => api.setSheetTags(id, tagIds),
  (item, tagIds) => ({ ...item, tagIds }),
);

export const preferencesMutation: MutationOptions<Preferences | undefined, unknown, Partial<Preferences>> = {
  onMutate(changes) {
    const me = queryClient.getQueryData<Me>(queryKeys.me);
    if (me) {
      const base = me.preference ?? localeDefaults();
      queryClient.setQueryData<Me>(queryKeys.me, { ...me, preference: { ...base, ...changes } });
    }
  },
  mutationFn: (changes) => api.setPreferences(changes),
  onSuccess(answer) {
    const me = queryClient.getQueryData<Me>(queryKeys.me);
    if (me && answer) queryClient.setQueryData<Me>(queryKeys.me, { ...me, preference: answer });
  },
};

/** Runs a change outside a screen (a screen uses useMutation with the same options). */
export function runChange<D, V, C>(options: MutationOptions<D, unknown, V, C>, variables: V): Promise<D> {
  return new MutationObserver(queryClient, options).mutate(variables);
}
