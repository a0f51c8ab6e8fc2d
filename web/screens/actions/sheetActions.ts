// Moving a sheet to the Trash (with an undo) and leaving a shared sheet: both take the sheet
// out of the cached list at once.
import { api } from '../../sync/client.ts';
import { queryClient, queryKeys } from '../../sync/cache.ts';
import { errorMessage } from '../../sync/errorMessages.ts';
import type { SheetListItem } from '../../sync/types.ts';
import { displayTitle } from '../../ui/format.ts';
import { showToast } from '../../ui/toast.tsx';

function refresh(...keys: (readonly string[])[]): void {
  for (const queryKey of keys) void queryClient.invalidateQueries({ queryKey, exact: true });
}

/** Takes the sheet out of the cached list; gives where it stood, or −1. */
function takeOut(id: string): number {
  // A fetch answering after this would put the sheet back until the next one.
  void queryClient.cancelQueries({ queryKey: queryKeys.sheets, exact: true });
  const list = queryClient.getQueryData<SheetListItem[]>(queryKeys.sheets);
  const at = list?.findIndex((sheet) => sheet.id === id) ?? -1;
  if (list && at >= 0) queryClient.setQueryData(queryKeys.sheets, [...list.slice(0, at), ...list.slice(at + 1)]);
  return at;
}

/**
 * Puts the sheet back where it stood in the list as it is now, so a change made to the list
 * meanwhile (another sheet moved to the Trash) is kept.
 */
function putBack(item: SheetListItem, at: number): void {
  const list = queryClient.getQueryData<SheetListItem[]>(queryKeys.sheets);
  if (!list || list.some((sheet) => sheet.id === item.id)) return;
  queryClient.setQueryData(queryKeys.sheets, [...list.slice(0, at), item, ...list.slice(at)]);
}

/** Moves the sheet to the Trash; a refusal puts it back, a success offers "Undo". */
export async function moveToTrash(item: SheetListItem): Promise<void> {
  const at = takeOut(item.id);
  try {
    await api.trash(item.id);
  } catch (error) {
    if (at >= 0) putBack(item, at);
    showToast.error(errorMessage(error));
    return;
  }
  refresh(queryKeys.trash);
  showToast('Moved to Trash', {
    description: displayTitle(item.title, item.createdAt),
    action: { label: 'Undo', run: () => void restoreFromTrash(item.id) },
  });
}

async function restoreFromTrash(id: string): Promise<void> {
  try {
    await api.restore(id);
  } catch (error) {
    showToast.error(errorMessage(error));
  }
  refresh(queryKeys.sheets, queryKeys.trash);
}

/** Leaves a shared sheet; the next fetch of the list shows the server's answer either way. */
export async function leaveSheet(item: SheetListItem): Promise<void> {
  takeOut(item.id);
  try {
    await api.leave(item.id);
  } catch (error) {
    showToast.error(errorMessage(error));
  }
  refresh(queryKeys.sheets);
}
