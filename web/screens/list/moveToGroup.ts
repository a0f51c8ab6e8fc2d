// Which tag lists a drop of sheets onto another group of the list changes, and the toast
// that tells of it.
import { queryClient, queryKeys } from '../../sync/cache.ts';
import { sheetTagsMutation } from '../../sync/changes.ts';
import { countText } from '../../ui/format.ts';
import type { SheetListItem, Tag } from '../../sync/types.ts';
import { showToast } from '../../ui/toast.tsx';
import { runSheetChanges } from './sheetChanges.ts';

export interface TagChange {
  readonly id: string;
  /** Remembered for "Undo". */
  readonly before: readonly string[];
  readonly after: readonly string[];
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((id, i) => id === b[i]);
}

/**
 * The changed sheets among the ids, in the sheets query's order: the source group's tag off,
 * then the target's appended where missing; onto "none" every tag off. "pinned" names no
 * tag, so a drag out of it only adds. A drop onto its own group or onto "Pinned" changes
 * nothing.
 */
export function planMoveToGroup(
  sheets: readonly SheetListItem[],
  ids: Iterable<string>,
  from: string,
  to: string,
): TagChange[] {
  if (to === from || to === 'pinned') return [];
  const moving = new Set(ids);
  const changes: TagChange[] = [];
  for (const sheet of sheets) {
    if (!moving.has(sheet.id)) continue;
    const before = sheet.tagIds;
    const kept = before.filter((id) => id !== from);
    const after = to === 'none' ? [] : kept.includes(to) ? kept : [...kept, to];
    if (!sameList(before, after)) changes.push({ id: sheet.id, before, after });
  }
  return changes;
}

/** "Moved 3 sheets to B"; "No tag" for "none", "the tag" for a tag no longer known. */
export function movedToGroupText(count: number, to: string, tags: readonly Tag[] | null | undefined): string {
  const name = to === 'none' ? 'No tag' : (tags?.find((tag) => tag.id === to)?.name ?? 'the tag');
  return `Moved ${countText(count, 'sheet')} to ${name}`;
}

/** Sets each sheet's tag list through its own change. */
export function setSheetTags(changes: readonly { id: string; tagIds: readonly string[] }[]): Promise<void> {
  return runSheetChanges(
    sheetTagsMutation,
    changes.map(({ id, tagIds }) => ({ id, value: [...tagIds] })),
  );
}

/** The drop handler of the table grouped by tag: the planned changes, then a toast with "Undo". */
export function moveSheetsToGroup(ids: readonly string[], from: string, to: string): void {
  const sheets = queryClient.getQueryData<SheetListItem[]>(queryKeys.sheets) ?? [];
  const plan = planMoveToGroup(sheets, ids, from, to);
  if (plan.length === 0) return;
  void setSheetTags(plan.map((change) => ({ id: change.id, tagIds: change.after })));
  const tags = queryClient.getQueryData<Tag[]>(queryKeys.tags);
  showToast(movedToGroupText(plan.length, to, tags), {
    action: {
      label: 'Undo',
      run: () => void setSheetTags(plan.map((change) => ({ id: change.id, tagIds: change.before }))),
    },
  });
}
