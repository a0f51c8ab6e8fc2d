// The texts of many sheets at once, read in the background, and the refresh of the cached
// tags and sheet list.
import { useQueries } from '@tanstack/react-query';
import { sheetAccess } from '../sync/background/registry.ts';
import { queryClient, queryKeys } from '../sync/cache.ts';
import { meQuery } from '../sync/queries.ts';
import type { SheetListItem } from '../sync/types.ts';

export interface SheetText {
  readonly sheet: SheetListItem;
  readonly text: string;
}

/** The cache key of one sheet's text as of one edit: a new edit time is a new read. */
export function sheetTextKey(sheet: SheetListItem) {
  return ['text', sheet.id, sheet.editedAt] as const;
}

/**
 * The text of each sheet that is not locked, in the input's order, once its read is done.
 * A sheet last edited here is read from the device first.
 */
export function useSheetTexts(sheets: readonly SheetListItem[]): SheetText[] {
  const myId = meQuery().data?.user?.id;
  const open = sheets.filter((sheet) => !sheet.locked);
  const reads = useQueries(
    {
      queries: open.map((sheet) => ({
        queryKey: sheetTextKey(sheet),
        queryFn: () =>
          sheetAccess().readSheet(sheet.id, {
            lines: sheet.lineCount,
            editedHere: !sheet.editedBy || sheet.editedBy === myId,
          }),
        staleTime: Infinity,
      })),
    },
    queryClient,
  );
  const texts: SheetText[] = [];
  open.forEach((sheet, i) => {
    const content = reads[i]?.data;
    if (content) texts.push({ sheet, text: content.text });
  });
  return texts;
}

/** Marks the cached tags and sheet list stale, so that screens showing them fetch them again. */
export function refreshTagsAndSheets(): void {
  void queryClient.invalidateQueries({ queryKey: queryKeys.tags });
  void queryClient.invalidateQueries({ queryKey: queryKeys.sheets });
}
