// What the sidebar shows, worked out from the cached lists: the navigation rows with their
// counts, the sheet tags with theirs, the pinned and the recently opened sheets.
import type { SheetListItem, Tag, TrashItem } from '../../sync/types.ts';

/** How many sheets "Recent" lists at most. */
export const recentLimit = 5;

export interface SidebarNavRow {
  readonly id: 'sheets' | 'shared' | 'tags' | 'trash';
  readonly label: string;
  /** The route the row links to; the row is active when the path equals it. */
  readonly to: string;
  /** None for "Tags", which never counts. */
  readonly count?: number;
}

export interface SidebarTagRow {
  readonly tag: Tag;
  /** The sheets whose tag ids hold this tag. */
  readonly count: number;
}

export interface SidebarModel {
  readonly nav: readonly SidebarNavRow[];
  /** In tag order. */
  readonly tags: readonly SidebarTagRow[];
  /** Newest `pinnedAt` first. */
  readonly pinned: readonly SheetListItem[];
  /** Opened but not pinned, newest `openedAt` first, at most `recentLimit`. */
  readonly recent: readonly SheetListItem[];
  /** The sheets with more than one member, in list order. */
  readonly shared: readonly SheetListItem[];
}

/** Newest first by the time; equal times, and none, keep the list's order (the sort is stable). */
function newestFirst(sheets: readonly SheetListItem[], time: (sheet: SheetListItem) => number): SheetListItem[] {
  return [...sheets].sort((a, b) => time(b) - time(a));
}

/** A list without data counts as empty. */
export function sidebarModel(
  sheets: readonly SheetListItem[] | null | undefined,
  tags: readonly Tag[] | null | undefined,
  trash: readonly TrashItem[] | null | undefined,
): SidebarModel {
  const all = sheets ?? [];
  const shared = all.filter((sheet) => sheet.members.length > 1);
  const pinned = newestFirst(
    all.filter((sheet) => sheet.pinnedAt != null),
    (sheet) => sheet.pinnedAt!,
  );
  const recent = newestFirst(
    all.filter((sheet) => sheet.pinnedAt == null && sheet.openedAt != null),
    (sheet) => sheet.openedAt!,
  ).slice(0, recentLimit);
  return {
    nav: [
      { id: 'sheets', label: 'All sheets', to: '/sheets', count: all.length },
      { id: 'shared', label: 'Shared', to: '/shared', count: shared.length },
      { id: 'tags', label: 'Tags', to: '/tags' },
      { id: 'trash', label: 'Trash', to: '/trash', count: trash?.length ?? 0 },
    ],
    tags: (tags ?? []).map((tag) => ({
      tag,
      count: all.filter((sheet) => sheet.tagIds.includes(tag.id)).length,
    })),
    pinned,
    recent,
    shared,
  };
}

/** The count a sidebar row shows: only one that is given and above 0. */
export function shownCount(count: number | null | undefined): number | null {
  return count != null && count > 0 ? count : null;
}
