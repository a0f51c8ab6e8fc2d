// A sheet's menus: the More dropdown of its pages, the context menu of its sidebar row and the
// sheet-tag picker; each one's "New sheet tag" makes a tag and puts it on the sheet.
import { useRouter } from '@tanstack/react-router';
import { EllipsisIcon } from 'lucide-react';
import { useRef, useState, type ComponentProps, type ReactElement } from 'react';
import { useUnlocked } from '../../../account/unlocked.ts';
import type { SheetDoc } from '../../../sync/doc/sheetDoc.ts';
import type { SheetListItem } from '../../../sync/types.ts';
import { Button } from '../../../ui/button.tsx';
import { cn } from '../../../ui/cn.ts';
import {
  ContextMenu,
  ContextMenuContent,
  ContextMenuTrigger,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuTrigger,
} from '../../../ui/menu.tsx';
import { TagDialog } from '../../tags/TagDialog.tsx';
import { contextMenuKit, dropdownKit } from './menuKit.ts';
import { currentTagIds, setSheetTags, SheetMenuItems, TagToggleItems } from './SheetMenuItems.tsx';

export interface NewTagForSheetProps {
  sheetId: string;
  tagIds: readonly string[];
  onClose(): void;
}

/** The new-tag dialog; the tag the server makes is appended to the sheet's tags. */
export function NewTagForSheet({ sheetId, tagIds, onClose }: NewTagForSheetProps) {
  return (
    <TagDialog
      tag={null}
      onClose={onClose}
      onCreated={(tag) => setSheetTags(sheetId, [...currentTagIds(sheetId, tagIds), tag.id])}
    />
  );
}

/**
 * The new-tag dialog a menu opens. It opens once the menu has closed (a dialog opening while
 * the menu still holds the page would leave the page without pointer events after both are
 * gone), and the closing menu leaves the focus to it instead of giving it back to its trigger.
 */
function useNewTagDialog(sheetId: string, tagIds: readonly string[]) {
  const [open, setOpen] = useState(false);
  const asked = useRef(false);
  return {
    ask() {
      asked.current = true;
    },
    onCloseAutoFocus(event: Event) {
      if (!asked.current) return;
      asked.current = false;
      event.preventDefault();
      setOpen(true);
    },
    dialog: open && <NewTagForSheet sheetId={sheetId} tagIds={tagIds} onClose={() => setOpen(false)} />,
  };
}

/** The 28 px "More" button of a sheet's page header, three dots. */
export function SheetMoreButton({ className, ...props }: ComponentProps<typeof Button>) {
  return (
    <Button
      variant="ghost"
      aria-label="More"
      className={cn('size-7 p-0 text-muted-foreground hover:text-foreground', className)}
      {...props}
    >
      <EllipsisIcon className="size-4" />
    </Button>
  );
}

export interface SheetMenuProps {
  sheet: SheetListItem;
  doc?: SheetDoc | null;
  onRename(): void;
  lockedView?: boolean;
  /** The element that opens the menu (a `SheetMoreButton` on the sheet pages). */
  trigger: ReactElement;
}

/** The More dropdown: aligned to its trigger's end, 240 px wide, with the items' keys. */
export function SheetMenu({ sheet, doc, onRename, lockedView = false, trigger }: SheetMenuProps) {
  const newTag = useNewTagDialog(sheet.id, sheet.tagIds);
  return (
    <>
      <DropdownMenu>
        <DropdownMenuTrigger asChild>{trigger}</DropdownMenuTrigger>
        <DropdownMenuContent align="end" className="w-60" onCloseAutoFocus={newTag.onCloseAutoFocus}>
          <SheetMenuItems
            kit={dropdownKit}
            sheet={sheet}
            doc={doc}
            onRename={onRename}
            lockedView={lockedView}
            shortcuts
            onNewTag={newTag.ask}
          />
        </DropdownMenuContent>
      </DropdownMenu>
      {newTag.dialog}
    </>
  );
}

export interface SheetContextMenuProps {
  sheet: SheetListItem;
  /** The element whose secondary click opens the menu. */
  children: ReactElement;
}

/** The context menu of a sheet's row: no keys shown, no document; a locked sheet not opened here gets the locked view. */
export function SheetContextMenu({ sheet, children }: SheetContextMenuProps) {
  const router = useRouter();
  const unlocked = useUnlocked(sheet.id);
  const newTag = useNewTagDialog(sheet.id, sheet.tagIds);
  const rename = () =>
    void router.navigate({ to: '/sheets/$sheetId', params: { sheetId: sheet.id }, search: { rename: true } } as never);
  return (
    <>
      <ContextMenu>
        <ContextMenuTrigger asChild>{children}</ContextMenuTrigger>
        <ContextMenuContent className="w-60" onCloseAutoFocus={newTag.onCloseAutoFocus}>
          <SheetMenuItems
            kit={contextMenuKit}
            sheet={sheet}
            doc={null}
            onRename={rename}
            lockedView={sheet.locked && !unlocked}
            onNewTag={newTag.ask}
          />
        </ContextMenuContent>
      </ContextMenu>
      {newTag.dialog}
    </>
  );
}

export interface TagPickerMenuProps {
  sheetId: string;
  tagIds: readonly string[];
  trigger: ReactElement;
}

/** A dropdown of the sheet-tag toggles, aligned to its trigger's start, 208 px wide. */
export function TagPickerMenu({ sheetId, tagIds, trigger }: TagPickerMenuProps) {
  const newTag = useNewTagDialog(sheetId, tagIds);
  return (
    <>
      <DropdownMenu>
        <DropdownMenuTrigger asChild>{trigger}</DropdownMenuTrigger>
        <DropdownMenuContent align="start" className="w-52" onCloseAutoFocus={newTag.onCloseAutoFocus}>
          <TagToggleItems sheetId={sheetId} tagIds={tagIds} onNew={newTag.ask} />
        </DropdownMenuContent>
      </DropdownMenu>
      {newTag.dialog}
    </>
  );
}
