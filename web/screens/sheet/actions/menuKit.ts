// The parts a sheet menu is drawn with: one item list, drawn with a dropdown's parts or with a
// context menu's.
import {
  ContextMenuItem,
  ContextMenuSeparator,
  ContextMenuShortcut,
  ContextMenuSub,
  ContextMenuSubContent,
  ContextMenuSubTrigger,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuShortcut,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
} from '../../../ui/menu.tsx';

export interface MenuKit {
  readonly Item: typeof DropdownMenuItem;
  readonly Separator: typeof DropdownMenuSeparator;
  readonly Shortcut: typeof DropdownMenuShortcut;
  readonly Sub: typeof DropdownMenuSub;
  readonly SubTrigger: typeof DropdownMenuSubTrigger;
  readonly SubContent: typeof DropdownMenuSubContent;
}

export const dropdownKit: MenuKit = {
  Item: DropdownMenuItem,
  Separator: DropdownMenuSeparator,
  Shortcut: DropdownMenuShortcut,
  Sub: DropdownMenuSub,
  SubTrigger: DropdownMenuSubTrigger,
  SubContent: DropdownMenuSubContent,
};

// Both Radix menus wrap the same menu, so their parts take the same props.
export const contextMenuKit: MenuKit = {
  Item: ContextMenuItem as MenuKit['Item'],
  Separator: ContextMenuSeparator as MenuKit['Separator'],
  Shortcut: ContextMenuShortcut,
  Sub: ContextMenuSub as MenuKit['Sub'],
  SubTrigger: ContextMenuSubTrigger as MenuKit['SubTrigger'],
  SubContent: ContextMenuSubContent as MenuKit['SubContent'],
};

/** Menu item icons: 15 px, a 1.8 stroke. */
export const menuIcon = { className: 'size-[15px]', strokeWidth: 1.8 } as const;
