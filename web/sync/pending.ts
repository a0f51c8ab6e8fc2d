// Adding a sheet, and sending again the sheets made while the server couldn't be reached.
import { isApiError, isTransient } from './apiError.ts';
import { api } from './client.ts';
import { queryClient, queryKeys } from './cache.ts';
import { errorMessage } from './errorMessages.ts';
import { pendingSheets, setPendingSheets } from './kept.ts';
import { services } from './services.ts';
import type { Me, SheetListItem } from './types.ts';

/** The new sheet's id at once, and a promise of it settled once the server's part is done. */
export type AddedSheet = Promise<string> & { readonly id: string };

/**
 * Puts a new sheet at the head of the list at once, then creates it on the server. Its id is
 * there before the server answers (`.id`), so that the caller opens the sheet at once;
 * awaiting it waits for the server's part (a refusal shown, or the sheet kept pending).
 */
export function addSheet(title = '', currency?: string | null): AddedSheet {
  const id = crypto.randomUUID();
  const now = Date.now();
  const user = queryClient.getQueryData<Me>(queryKeys.me)?.user;
  const preferred = queryClient.getQueryData<Me>(queryKeys.me)?.preference?.currency;
  const item: SheetListItem = {
    id,
    title,
    currency: currency ?? preferred ?? null,
    rates: null,
    preview: '',
    lineCount: 0,
    role: 'owner',
    ownerId: user?.id ?? '',
    createdAt: now,
    editedAt: now,
    editedBy: user?.id ?? null,
    pinnedAt: null,
    locked: false,
    openedAt: now,
    tagIds: [],
    members: user
      ? [
          {
            userId: user.id,
            name: user.name,
            username: user.username,
            avatarUrl: user.avatarUrl,
            avatarColor: user.avatarColor,
            role: 'owner',
            joinedAt: now,
          },
        ]
      : [],
  };
  queryClient.setQueryData<SheetListItem[]>(queryKeys.sheets, (list) => [item, ...(list ?? [])]);
  return Object.assign(createOnServer(item), { id });
}

async function createOnServer(item: SheetListItem): Promise<string> {
  try {
    await api.createSheet(item.id, item.title === '' ? undefined : item.title, item.currency, item.createdAt);
  } catch (error) {
    // No answer, or an answer that isn't the server's (a proxy's page): keep it to send later.
    if (!isApiError(error) || error.status === 0) setPendingSheets([...pendingSheets(), item]);
    else services().errorToast(errorMessage(error));
  }
  void queryClient.invalidateQueries({ queryKey: queryKeys.sheets, exact: true });
  return item.id;
}

/**
 * Whether a pending sheet stays pending after its call failed so: no answer, too many
 * requests, a server fault, and an expired sign-in (its text may exist only on this device,
 * and the next sign-in sends it) keep it; any other refusal is for good.
 */
export function staysPending(error: unknown): boolean {
  return isTransient(error) || (isApiError(error) && error.status === 401);
}

let passing: Promise<void> | undefined;

/** Sends the pending sheets again, in order; never fails. */
export function retryPendingSheets(): Promise<void> {
  // Two passes side by side would create the same sheet twice.
  if (passing) return passing;
  passing = retryPass().finally(() => {
    passing = undefined;
  });
  return passing;
}

async function retryPass(): Promise<void> {
  const list = pendingSheets();
  if (list.length === 0) return;
  const done = new Set<string>();
  for (const item of list) {
    try {
      await api.createSheet(item.id, item.title === '' ? undefined : item.title, item.currency, item.createdAt);
      done.add(item.id);
    } catch (error) {
      if (!staysPending(error)) done.add(item.id);
    }
  }
  // Read afresh: a sheet added while the pass ran must survive the write-back.
  setPendingSheets(pendingSheets().filter((item) => !done.has(item.id)));
  void queryClient.invalidateQueries({ queryKey: queryKeys.sheets, exact: true });
}
