// The one item list of a sheet's menus, and the sheet-tag toggles of its submenu and of the
// tag pickers.
import {
  AppWindowIcon,
  CheckIcon,
  ClipboardCopyIcon,
  CopyIcon,
  HashIcon,
  HistoryIcon,
  LockIcon,
  LockOpenIcon,
  LogOutIcon,
  PencilIcon,
  PinIcon,
  PinOffIcon,
  PlusIcon,
  Trash2Icon,
} from 'lucide-react';
import { platform } from '../../../platform/holder.ts';
import type { Platform } from '../../../platform/types.ts';
import { queryClient, queryKeys, tagName } from '../../../sync/cache.ts';
import { runChange, sheetTagsMutation } from '../../../sync/changes.ts';
import type { SheetDoc } from '../../../sync/doc/sheetDoc.ts';
import { sheetQuery, tagsQuery } from '../../../sync/queries.ts';
import type { SheetListItem } from '../../../sync/types.ts';
import { shortcutLabel, type ShortcutId } from '../../shortcuts.ts';
import { dropdownKit, menuIcon, type MenuKit } from './menuKit.ts';
import { useSheetActions } from './useSheetActions.ts';

/** The sheet's tag ids as the cached list has them now, else the given ones. */
export function currentTagIds(sheetId: string, fallback: readonly string[]): string[] {
  const list = queryClient.getQueryData<SheetListItem[]>(queryKeys.sheets);
  return [...(list?.find((sheet) => sheet.id === sheetId)?.tagIds ?? fallback)];
}

/** Sets the sheet's tags at once; a refusal puts them back with the error toast. */
export function setSheetTags(sheetId: string, tagIds: string[]): void {
  runChange(sheetTagsMutation, { id: sheetId, value: tagIds }).catch(() => {});
}

export interface TagToggleItemsProps {
  kit?: MenuKit;
  sheetId: string;
  tagIds: readonly string[];
  /** "New sheet tag". */
  onNew(): void;
}

/** One toggle per sheet tag (choosing one keeps the menu open), then "New sheet tag". */
export function TagToggleItems({ kit = dropdownKit, sheetId, tagIds, onNew }: TagToggleItemsProps) {
  const tags = tagsQuery().data ?? [];
  const shown = sheetQuery(sheetId).data?.tagIds ?? tagIds;
  const { Item, Separator } = kit;
  const toggle = (tagId: string) => {
    const now = currentTagIds(sheetId, shown);
    setSheetTags(sheetId, now.includes(tagId) ? now.filter((id) => id !== tagId) : [...now, tagId]);
  };
  return (
    <>
      {tags.map((tag) => {
        const on = shown.includes(tag.id);
        return (
          <Item
            key={tag.id}
            role="menuitemcheckbox"
            aria-checked={on}
            onSelect={(event) => {
              event.preventDefault();
              toggle(tag.id);
            }}
          >
            <span className="flex w-4 shrink-0 justify-center">{on && <CheckIcon {...menuIcon} />}</span>
            <span className="min-w-0 truncate">{tag.name}</span>
          </Item>
        );
      })}
      {tags.length > 0 && <Separator />}
      <Item onSelect={onNew}>
        <PlusIcon {...menuIcon} />
        New sheet tag
      </Item>
    </>
  );
}

export interface SheetMenuItemsProps {
  kit: MenuKit;
  sheet: SheetListItem;
  doc?: SheetDoc | null;
  onRename(): void;
  /** The menu of a locked sheet not opened here: tags, pin and remove only. */
  lockedView?: boolean;
  /** Shows each item's key. */
  shortcuts?: boolean;
  /** "New sheet tag" in the tags submenu. */
  onNewTag(): void;
}

export function SheetMenuItems({
  kit,
  sheet,
  doc,
  onRename,
  lockedView = false,
  shortcuts = false,
  onNewTag,
}: SheetMenuItemsProps) {
  const actions = useSheetActions(sheet, doc);
  const tags = tagsQuery().data;
  const { Item, Separator, Shortcut, Sub, SubTrigger, SubContent } = kit;
  const key = (id: ShortcutId) => shortcuts && <Shortcut>{shortcutLabel(id)}</Shortcut>;
  const firstTag = sheet.tagIds[0] === undefined ? undefined : tagName(tags, sheet.tagIds[0]);
  const pinned = sheet.pinnedAt !== null;
  return (
    <>
      {!lockedView && (
        <Item disabled={sheet.role === 'viewer'} onSelect={onRename}>
          <PencilIcon {...menuIcon} />
          Rename
          {shortcuts && <Shortcut>F2</Shortcut>}
        </Item>
      )}
      <Sub>
        <SubTrigger>
          <HashIcon {...menuIcon} />
          <span className="shrink-0">Sheet tags</span>
          <span className="ml-auto min-w-0 truncate text-xs text-muted-foreground">{firstTag}</span>
        </SubTrigger>
        <SubContent className="w-52">
          <TagToggleItems kit={kit} sheetId={sheet.id} tagIds={sheet.tagIds} onNew={onNewTag} />
        </SubContent>
      </Sub>
      <Separator />
      <Item onSelect={actions.togglePin}>
        {pinned ? <PinOffIcon {...menuIcon} /> : <PinIcon {...menuIcon} />}
        {pinned ? 'Unpin' : 'Pin to top'}
      </Item>
      {!lockedView && (
        <>
          <Item onSelect={actions.toggleLock}>
            {sheet.locked ? <LockOpenIcon {...menuIcon} /> : <LockIcon {...menuIcon} />}
            {sheet.locked ? 'Remove lock' : 'Lock'}
            {key('lock')}
          </Item>
          <Item onSelect={() => void actions.duplicate()}>
            <CopyIcon {...menuIcon} />
            Duplicate
            {key('duplicate')}
          </Item>
          <Item onSelect={actions.history}>
            <HistoryIcon {...menuIcon} />
            Version history
            {key('history')}
          </Item>
          <Item onSelect={() => void platform<Platform>().openSheetWindow(sheet.id)}>
            <AppWindowIcon {...menuIcon} />
            Open in new window
          </Item>
          <Item onSelect={() => void actions.copy()}>
            <ClipboardCopyIcon {...menuIcon} />
            Copy as text
            {key('copyAsText')}
          </Item>
        </>
      )}
      <Separator />
      {sheet.role === 'owner' ? (
        <Item variant="destructive" onSelect={actions.remove}>
          <Trash2Icon {...menuIcon} />
          Move to Trash
          {key('trash')}
        </Item>
      ) : (
        <Item variant="destructive" onSelect={actions.remove}>
          <LogOutIcon {...menuIcon} />
          Leave sheet
        </Item>
      )}
    </>
  );
}
