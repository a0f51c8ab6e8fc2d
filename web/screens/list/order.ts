// The sheet list's order: the sorts of the Sort menu, the groups of the list, and the
// visible order that range selection and select-all walk.
import type { SheetListItem, Tag } from '../../sync/types.ts';

export type SheetSortKey = 'edited' | 'opened' | 'created' | 'name';

/** "tag": Pinned, one group per sheet tag, No tag; "none": one group of every sheet. */
export type SheetGrouping = 'tag' | 'none';

export interface SheetSort {
  readonly key: SheetSortKey;
  /** As the Sort menu shows it. */
  readonly label: string;
  readonly compare: (a: SheetListItem, b: SheetListItem) => number;
}

/** A missing time counts as 0. */
const time = (value: number | null | undefined): number => value ?? 0;
const newest =
  (field: 'editedAt' | 'openedAt' | 'createdAt') =>
  (a: SheetListItem, b: SheetListItem): number =>
    time(b[field]) - time(a[field]);

// The device's language; made on first use.
let collator: Intl.Collator | null = null;

/** The title the "Name" sort compares: trimmed, "Untitled" when nothing is left. */
function sortName(sheet: SheetListItem): string {
  return sheet.title?.trim() || 'Untitled';
}

function byName(a: SheetListItem, b: SheetListItem): number {
  collator ??= new Intl.Collator();
  return collator.compare(sortName(a), sortName(b)) || time(a.createdAt) - time(b.createdAt);
}

/** In the order of the Sort menu. */
export const sheetSorts: readonly SheetSort[] = Object.freeze([
  Object.freeze({ key: 'edited', label: 'Last edited', compare: newest('editedAt') }),
  Object.freeze({ key: 'opened', label: 'Last opened', compare: newest('openedAt') }),
  Object.freeze({ key: 'created', label: 'Created', compare: newest('createdAt') }),
  Object.freeze({ key: 'name', label: 'Name', compare: byName }),
] satisfies SheetSort[]);

/** The entry of a key; "Last edited" for a key the stored view shouldn't hold. */
export function sheetSortOf(key: string | null | undefined): SheetSort {
  return sheetSorts.find((sort) => sort.key === key) ?? sheetSorts[0]!;
}

/** A sorted copy; sheets with equal keys keep the order they came in (the sheets query's). */
export function sortSheets(sheets: readonly SheetListItem[], key: string | null | undefined): SheetListItem[] {
  return [...sheets].sort(sheetSortOf(key).compare);
}

export interface SheetGroup {
  /** "all", "pinned", "none" or a tag id. */
  readonly key: string;
  /** None for the one group of an ungrouped list. */
  readonly label: string | null;
  readonly icon: 'pin' | null;
  readonly sheets: readonly SheetListItem[];
}

/** The sheets already filtered and sorted; the tags in their order. Empty groups are left out. */
export function groupSheets(
  sheets: readonly SheetListItem[],
  tags: readonly Tag[],
  grouping: SheetGrouping,
): SheetGroup[] {
  if (grouping === 'none') return [{ key: 'all', label: null, icon: null, sheets: [...sheets] }];
  const unpinned = sheets.filter((sheet) => sheet.pinnedAt == null);
  const known = new Set(tags.map((tag) => tag.id));
  const groups: SheetGroup[] = [
    { key: 'pinned', label: 'Pinned', icon: 'pin', sheets: sheets.filter((sheet) => sheet.pinnedAt != null) },
    ...tags.map((tag) => ({
      key: tag.id,
      label: tag.name,
      icon: null,
      sheets: unpinned.filter((sheet) => sheet.tagIds.includes(tag.id)),
    })),
    {
      key: 'none',
      label: 'No tag',
      icon: null,
      // A deleted tag's id counts as no tag.
      sheets: unpinned.filter((sheet) => !sheet.tagIds.some((id) => known.has(id))),
    },
  ];
  return groups.filter((group) => group.sheets.length > 0);
}

/** The groups' sheet ids, group after group, each once at its first place; folded groups give none. */
export function visibleOrder(groups: readonly SheetGroup[], folded: ReadonlySet<string> = new Set()): string[] {
  const order = new Set<string>();
  for (const group of groups) {
    if (folded.has(group.key)) continue;
    for (const sheet of group.sheets) order.add(sheet.id);
  }
  return [...order];
}
