// What the selection bar does to the selected sheets: add a tag, duplicate, lock, unlock,
// delete (the user's own sheets to the Trash, the others left).
import { ensureLockPin } from '../../account/pin/setUp.ts';
import { isUnlocked } from '../../account/unlocked.ts';
import { sheetAccess } from '../../sync/background/registry.ts';
import { api } from '../../sync/client.ts';
import { queryClient, queryKeys } from '../../sync/cache.ts';
import { lockMutation } from '../../sync/changes.ts';
import { errorMessage } from '../../sync/errorMessages.ts';
import { addSheet } from '../../sync/pending.ts';
import type { SheetListItem } from '../../sync/types.ts';
import { countText, displayTitle } from '../../ui/format.ts';
import { showToast } from '../../ui/toast.tsx';
import { cachedUser } from '../actions/cached.ts';
import { moveToTrash } from '../actions/sheetActions.ts';
import { setSheetTags } from './moveToGroup.ts';
import { runSheetChanges } from './sheetChanges.ts';

/** The items of the sheets query whose ids are selected, in the query's order. */
export function selectedSheets(ids: ReadonlySet<string>): SheetListItem[] {
  return (queryClient.getQueryData<SheetListItem[]>(queryKeys.sheets) ?? []).filter((sheet) => ids.has(sheet.id));
}

function refreshSheets(): void {
  void queryClient.invalidateQueries({ queryKey: queryKeys.sheets, exact: true });
}

/** Appends the tag to every selected sheet that does not carry it yet, one change each. */
export function addTagToSheets(ids: ReadonlySet<string>, tagId: string): Promise<void> {
  const missing = selectedSheets(ids).filter((sheet) => !sheet.tagIds.includes(tagId));
  return setSheetTags(missing.map((sheet) => ({ id: sheet.id, tagIds: [...sheet.tagIds, tagId] })));
}

/** "Morning run copy": the read title, else the list's, as every screen shows it. */
export function copyName(readTitle: string, sheet: SheetListItem): string {
  return `${displayTitle(readTitle || sheet.title, sheet.createdAt)} copy`;
}

/**
 * Copies the selected sheets that are not locked, one after another: text, currency, rates and
 * units as read, under the copy's name, in a new sheet of the user's default currency. A
 * failure shows its toast and stops (the selection stays); true when all were copied.
 */
export async function duplicateSheets(ids: ReadonlySet<string>): Promise<boolean> {
  const user = cachedUser();
  if (!user) return false;
  let count = 0;
  for (const sheet of selectedSheets(ids)) {
    if (sheet.locked) continue;
    try {
      const read = await sheetAccess().readSheet(sheet.id, {
        lines: sheet.lineCount,
        editedHere: sheet.editedBy === user.id,
      });
      const name = copyName(read.title, sheet);
      const id = await addSheet(name);
      await sheetAccess().writeSheet(id, name, read.text, {
        currency: read.currency,
        rates: read.rates,
        units: read.units,
      });
      count += 1;
    } catch (error) {
      showToast.error(errorMessage(error));
      if (count > 0) refreshSheets();
      return false;
    }
  }
  refreshSheets();
  showToast(`Duplicated ${countText(count, 'sheet')}`);
  return true;
}

/** Once the user has a lock PIN, locks every selected sheet; none counts as unlocked here. */
export function lockSheets(ids: ReadonlySet<string>): Promise<void> {
  return ensureLockPin(async () => {
    await runSheetChanges(
      lockMutation,
      selectedSheets(ids).map((sheet) => ({ id: sheet.id, value: true })),
    );
  });
}

/** Takes the lock off only the selected sheets unlocked in this run; the others keep theirs. */
export async function unlockSheets(ids: ReadonlySet<string>): Promise<void> {
  const unlocked = selectedSheets(ids).filter((sheet) => isUnlocked(sheet.id));
  await runSheetChanges(
    lockMutation,
    unlocked.map((sheet) => ({ id: sheet.id, value: false })),
  );
}

/** The selected sheets the user does not own: deleting them leaves them. */
export function notOwned(ids: ReadonlySet<string>): SheetListItem[] {
  return selectedSheets(ids).filter((sheet) => sheet.role !== 'owner');
}

export function leaveQuestion(count: number): string {
  return `Leave ${countText(count, 'shared sheet')}?`;
}

export const leaveText = 'You’ll lose access until someone shares it with you again. Your own sheets go to Trash.';

/** One after another: the user's own sheets to the Trash, the others left; a refusal doesn't stop the rest. */
export async function deleteSheets(ids: ReadonlySet<string>): Promise<void> {
  for (const sheet of selectedSheets(ids)) {
    if (sheet.role === 'owner') {
      await moveToTrash(sheet);
      continue;
    }
    try {
      await api.leave(sheet.id);
    } catch (error) {
      showToast.error(errorMessage(error));
    }
  }
  refreshSheets();
}
