// How the user looks at the sheet list (`SheetsView`, kept in their preferences so it
// follows them), and what the page shows for a scope: the filtered and sorted sheets, their
// groups, the title and the empty state.
import { queryClient, queryKeys } from '../../sync/cache.ts';
import type { Me, Member, Preferences, SheetListItem, Tag } from '../../sync/types.ts';
import { groupSheets, sortSheets, type SheetGroup, type SheetGrouping, type SheetSortKey } from './order.ts';

export interface SheetsView {
  /** Table or cards. */
  view: 'list' | 'gallery';
  sort: SheetSortKey;
  /** Null: "tag" in the list view, "none" in the gallery view. */
  group: SheetGrouping | null;
  /** Hiding the filter row leaves its filters on. */
  showFilters: boolean;
  /** Only sheets that carry this tag (not applied in scope "tag"). */
  tag: string | null;
  /** Only sheets whose owner is someone else. */
  sharedWithMe: boolean;
  /** Only sheets the user has locked. */
  locked: boolean;
}

/** Used only while the preferences hold no `sheetsView` at all. */
export const defaultSheetsView: Readonly<SheetsView> = Object.freeze({
  view: 'list',
  sort: 'edited',
  group: null,
  showFilters: true,
  tag: null,
  sharedWithMe: false,
  locked: false,
});

/** The stored view, used as it is (no default fields filled in), or the default when none is stored. */
export function sheetsViewOf(preference: Preferences | null | undefined): SheetsView {
  const stored = preference?.sheetsView;
  return typeof stored === 'object' && stored !== null && !Array.isArray(stored)
    ? (stored as SheetsView)
    : defaultSheetsView;
}

export function effectiveGrouping(view: SheetsView): SheetGrouping {
  return view.group ?? (view.view === 'gallery' ? 'none' : 'tag');
}

/** Whether a filter of the view is set; the tag counts also in scope "tag", where it doesn't filter. */
export function isFiltered(view: SheetsView): boolean {
  return view.tag != null || Boolean(view.sharedWithMe) || Boolean(view.locked);
}

export type SheetListScope = 'all' | 'shared' | 'tag';

export interface SheetListInput {
  /** The sheets query's list, in its order; none while there is none. */
  readonly sheets: readonly SheetListItem[] | null | undefined;
  /** The user's sheet tags in position order. */
  readonly tags: readonly Tag[] | null | undefined;
  readonly scope: SheetListScope;
  /** The route's tag, only used with scope "tag". */
  readonly tagId?: string | null;
  readonly view: SheetsView;
  /** The signed-in user's id. */
  readonly userId: string | null | undefined;
}

/** The sheets that pass the scope and the filters, sorted by the view's sort. */
export function filterSheets(input: SheetListInput): SheetListItem[] {
  const { scope, view } = input;
  let sheets = [...(input.sheets ?? [])];
  if (scope === 'shared') sheets = sheets.filter((sheet) => sheet.members.length > 1);
  const tag = scope === 'tag' ? (input.tagId ?? null) : view.tag;
  if (tag != null) sheets = sheets.filter((sheet) => sheet.tagIds.includes(tag));
  if (view.sharedWithMe) sheets = sheets.filter((sheet) => sheet.ownerId !== input.userId);
  if (view.locked) sheets = sheets.filter((sheet) => sheet.locked);
  return sortSheets(sheets, view.sort);
}

export function sheetListTitle(
  scope: SheetListScope,
  tagId: string | null | undefined,
  tags: readonly Tag[] | null | undefined,
): string {
  if (scope === 'shared') return 'Shared';
  if (scope === 'tag') return tags?.find((tag) => tag.id === tagId)?.name ?? 'Tag';
  return 'All sheets';
}

/** The three texts of `EmptySheets`. */
export const emptySheetsTexts = Object.freeze({
  filtered: 'No sheets match these filters.',
  shared: 'Sheets you share, or that friends share with you, show here.',
  none: 'No sheets yet. Press C to start one.',
});

export function emptySheetsText(scope: SheetListScope, filtered: boolean): string {
  if (filtered) return emptySheetsTexts.filtered;
  return scope === 'shared' ? emptySheetsTexts.shared : emptySheetsTexts.none;
}

export interface SheetListModel {
  readonly title: string;
  /** Filtered and sorted, each sheet once: the header counts these. */
  readonly sheets: readonly SheetListItem[];
  readonly grouping: SheetGrouping;
  readonly groups: readonly SheetGroup[];
  /** The text of `EmptySheets` when no sheet passes, else none. */
  readonly emptyText: string | null;
}

/** Scope and filters, then the sort, then the groups. */
export function sheetListModel(input: SheetListInput): SheetListModel {
  const sheets = filterSheets(input);
  const grouping = effectiveGrouping(input.view);
  return {
    title: sheetListTitle(input.scope, input.tagId, input.tags),
    sheets,
    grouping,
    groups: groupSheets(sheets, input.tags ?? [], grouping),
    emptyText: sheets.length === 0 ? emptySheetsText(input.scope, isFiltered(input.view)) : null,
  };
}

/** The sheet's members other than the signed-in user (the cached `Me` unless one is given). */
export function otherMembers(
  sheet: SheetListItem,
  userId: string | null | undefined = queryClient.getQueryData<Me>(queryKeys.me)?.user.id,
): Member[] {
  return sheet.members.filter((member) => member.userId !== userId);
}
