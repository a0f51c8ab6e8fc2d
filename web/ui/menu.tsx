// Dropdown and context menus on Radix's menus: placement, focus, arrow keys, Enter, Escape,
// type-ahead and submenus come from it; both kinds share the parts' looks below.
import { ChevronRightIcon } from 'lucide-react';
import { ContextMenu as ContextMenuPrimitive, DropdownMenu as DropdownMenuPrimitive } from 'radix-ui';
import type { ComponentProps } from 'react';
import { cn } from './cn.ts';
import { listRowClass, listRowIconClass } from './listRow.ts';
import { popInOut, slideFromSide } from './motion.ts';

/** The frame of a menu and of a submenu: card colour, border, 4 px inset, scrolling past the space available. */
const frame = cn(
  popInOut,
  'z-50 min-w-[8rem] overflow-x-hidden overflow-y-auto rounded-md border bg-popover p-1 text-popover-foreground',
);

/** A menu row; a highlighted row (keyboard or pointer) takes the hover colour. */
export const menuItemClass = cn(
  listRowClass,
  listRowIconClass,
  'data-[highlighted]:bg-accent data-[highlighted]:text-accent-foreground',
  'data-[disabled]:pointer-events-none data-[disabled]:opacity-50 data-[inset]:pl-8',
);

const destructiveItem = cn(
  'data-[variant=destructive]:text-destructive data-[variant=destructive]:*:[svg]:!text-destructive',
  'data-[variant=destructive]:data-[highlighted]:bg-destructive/10 data-[variant=destructive]:data-[highlighted]:text-destructive',
  'dark:data-[variant=destructive]:data-[highlighted]:bg-destructive/20',
);

type Inset = { inset?: boolean };

/** The parts both menu kinds have, made once from either Radix menu. */
function menuParts(Primitive: typeof DropdownMenuPrimitive | typeof ContextMenuPrimitive) {
  // Both Radix menus wrap the same menu; their parts take the same props.
  const P = Primitive as typeof DropdownMenuPrimitive;

  function Item({
    className,
    inset,
    variant = 'default',
    ...props
  }: ComponentProps<typeof P.Item> & Inset & { variant?: 'default' | 'destructive' }) {
    return (
      <P.Item
        data-slot="menu-item"
        data-inset={inset || undefined}
        data-variant={variant}
        className={cn(menuItemClass, destructiveItem, className)}
        {...props}
      />
    );
  }

  function Label({ className, inset, ...props }: ComponentProps<typeof P.Label> & Inset) {
    return (
      <P.Label
        data-slot="menu-label"
        data-inset={inset || undefined}
        className={cn('px-2 py-1.5 text-sm font-medium data-[inset]:pl-8', className)}
        {...props}
      />
    );
  }

  function Separator({ className, ...props }: ComponentProps<typeof P.Separator>) {
    return <P.Separator data-slot="menu-separator" className={cn('-mx-1 my-1 h-px bg-border', className)} {...props} />;
  }

  function SubTrigger({ className, inset, children, ...props }: ComponentProps<typeof P.SubTrigger> & Inset) {
    return (
      <P.SubTrigger
        data-slot="menu-sub-trigger"
        data-inset={inset || undefined}
        className={cn(menuItemClass, 'data-[state=open]:bg-accent data-[state=open]:text-accent-foreground', className)}
        {...props}
      >
        {children}
        <ChevronRightIcon className="ml-auto" />
      </P.SubTrigger>
    );
  }

  function SubContent({ className, ...props }: ComponentProps<typeof P.SubContent>) {
    return (
      <P.Portal>
        <P.SubContent
          data-slot="menu-sub-content"
          className={cn(frame, slideFromSide, 'shadow-lg', className)}
          {...props}
        />
      </P.Portal>
    );
  }

  return { Item, Label, Separator, SubTrigger, SubContent };
}

/** Shortcut text at the end of an item. */
function MenuShortcut({ className, ...props }: ComponentProps<'span'>) {
  return (
    <span
      data-slot="menu-shortcut"
      className={cn('ml-auto text-xs tracking-widest text-muted-foreground', className)}
      {...props}
    />
  );
}

// ---------------------------------------------------------------- dropdown menus

const dropdown = menuParts(DropdownMenuPrimitive);

export const DropdownMenu = DropdownMenuPrimitive.Root;
export const DropdownMenuTrigger = DropdownMenuPrimitive.Trigger;
export const DropdownMenuSub = DropdownMenuPrimitive.Sub;
export const DropdownMenuItem = dropdown.Item;
export const DropdownMenuLabel = dropdown.Label;
export const DropdownMenuSeparator = dropdown.Separator;
export const DropdownMenuSubTrigger = dropdown.SubTrigger;
export const DropdownMenuSubContent = dropdown.SubContent;
export const DropdownMenuShortcut = MenuShortcut;

/** Opens 4 px from its trigger, below it unless the caller says otherwise. */
export function DropdownMenuContent({
  className,
  sideOffset = 4,
  ...props
}: ComponentProps<typeof DropdownMenuPrimitive.Content>) {
  return (
    <DropdownMenuPrimitive.Portal>
      <DropdownMenuPrimitive.Content
        data-slot="dropdown-menu-content"
        sideOffset={sideOffset}
        className={cn(
          frame,
          slideFromSide,
          'max-h-(--radix-dropdown-menu-content-available-height) origin-(--radix-dropdown-menu-content-transform-origin) shadow-md',
          className,
        )}
        {...props}
      />
    </DropdownMenuPrimitive.Portal>
  );
}

// ---------------------------------------------------------------- context menus

const context = menuParts(ContextMenuPrimitive);

export const ContextMenu = ContextMenuPrimitive.Root;
/** The element whose secondary click opens the menu at the pointer. */
export const ContextMenuTrigger = ContextMenuPrimitive.Trigger;
export const ContextMenuSub = ContextMenuPrimitive.Sub;
export const ContextMenuItem = context.Item;
export const ContextMenuLabel = context.Label;
export const ContextMenuSeparator = context.Separator;
export const ContextMenuSubTrigger = context.SubTrigger;
export const ContextMenuSubContent = context.SubContent;
export const ContextMenuShortcut = MenuShortcut;

export function ContextMenuContent({ className, ...props }: ComponentProps<typeof ContextMenuPrimitive.Content>) {
  return (
    <ContextMenuPrimitive.Portal>
      <ContextMenuPrimitive.Content
        data-slot="context-menu-content"
        className={cn(
          frame,
          'max-h-(--radix-context-menu-content-available-height) origin-(--radix-context-menu-content-transform-origin) shadow-md',
          className,
        )}
        {...props}
      />
    </ContextMenuPrimitive.Portal>
  );
}
