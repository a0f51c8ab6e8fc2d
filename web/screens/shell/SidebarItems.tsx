// The sidebar's rows: a navigation row, a folding section, a sheet's row and a tag's row
// with its menu (rename in place, delete at once); a sheet's row has the sheet's context menu.
import { Link, useRouter } from '@tanstack/react-router';
import { HashIcon, LockIcon, PencilIcon, Trash2Icon, UsersIcon } from 'lucide-react';
import { useState, type ComponentProps, type ReactNode } from 'react';
import { refreshTagsAndSheets } from '../../editor/sheetTexts.ts';
import { api } from '../../sync/client.ts';
import { errorMessage } from '../../sync/errorMessages.ts';
import type { SheetListItem, Tag } from '../../sync/types.ts';
import { cn } from '../../ui/cn.ts';
import { FoldSection } from '../../ui/fold.tsx';
import { displayTitle } from '../../ui/format.ts';
import {
  ContextMenu,
  ContextMenuContent,
  ContextMenuItem,
  ContextMenuSeparator,
  ContextMenuTrigger,
} from '../../ui/menu.tsx';
import { showToast } from '../../ui/toast.tsx';
import { SheetContextMenu } from '../sheet/actions/SheetMenu.tsx';
import { shownCount } from './sidebarData.ts';
import { TagRenameField } from './TagRenameField.tsx';

export type SidebarItemProps = Omit<ComponentProps<'a'>, 'children' | 'className' | 'href'> & {
  /** The route's path with its parameters filled in ("/tags/<id>"). */
  to: string;
  icon: ReactNode;
  label: string;
  /** Shown only when given and above 0. */
  count?: number | null;
  trailing?: ReactNode;
  active: boolean;
};

/** A 30 px link row: icon, label, the trailing element, the count. */
export function SidebarItem({ to, icon, label, count, trailing, active, ...link }: SidebarItemProps) {
  const shown = shownCount(count);
  return (
    <Link
      {...link}
      to={to}
      // Active on the very path only (the link marks itself the same way).
      activeOptions={{ exact: true, includeSearch: false }}
      aria-current={active ? 'page' : undefined}
      data-active={active || undefined}
      className={cn(
        'flex h-[30px] min-w-0 items-center gap-2.5 rounded-md px-2 text-sidebar-foreground outline-none',
        'hover:bg-accent focus-visible:ring-[3px] focus-visible:ring-ring/50 data-[state=open]:bg-accent',
        active && 'bg-selected font-medium text-foreground hover:bg-selected',
      )}
    >
      <span aria-hidden className="flex w-[15px] shrink-0 justify-center text-tertiary [&_svg]:size-[15px]">
        {icon}
      </span>
      <span className="min-w-0 flex-1 truncate">{label}</span>
      {trailing}
      {shown !== null && <span className="text-xs text-tertiary">{shown}</span>}
    </Link>
  );
}

/** A folding section of the sidebar; its fold id is "sidebar." and the id. */
export function SidebarSection({ id, title, children }: { id: string; title: string; children: ReactNode }) {
  return (
    <FoldSection id={`sidebar.${id}`} title={title} className="mt-4">
      <div className="flex flex-col gap-px">{children}</div>
    </FoldSection>
  );
}

/** A 13 px icon after a row's label, with its name for assistive technology. */
function RowMark({ name, children }: { name: string; children: ReactNode }) {
  return (
    <span role="img" aria-label={name} className="flex shrink-0 text-tertiary [&_svg]:size-[13px]">
      {children}
    </span>
  );
}

export interface SidebarSheetItemProps {
  sheet: SheetListItem;
  icon: ReactNode;
  active: boolean;
}

export function SidebarSheetItem({ sheet, icon, active }: SidebarSheetItemProps) {
  const mark = sheet.locked ? (
    <RowMark name="Locked">
      <LockIcon aria-hidden />
    </RowMark>
  ) : sheet.members.length > 1 ? (
    <RowMark name="Shared">
      <UsersIcon aria-hidden />
    </RowMark>
  ) : null;
  return (
    <SheetContextMenu sheet={sheet}>
      <SidebarItem
        to={`/sheets/${sheet.id}`}
        icon={icon}
        label={displayTitle(sheet.title, sheet.createdAt)}
        trailing={mark}
        active={active}
      />
    </SheetContextMenu>
  );
}

/** Deletes the tag at once; leaves its page for "/tags" when that page is the one shown. */
function useDeleteTag(tag: Tag): () => void {
  const router = useRouter();
  return () => {
    api.deleteTag(tag.id).then(
      () => {
        refreshTagsAndSheets();
        if (router.state.location.pathname === `/tags/${tag.id}`) void router.navigate({ to: '/tags' });
      },
      (error: unknown) => {
        showToast.error(errorMessage(error));
      },
    );
  };
}

export interface SidebarTagItemProps {
  tag: Tag;
  count: number;
  active: boolean;
}

export function SidebarTagItem({ tag, count, active }: SidebarTagItemProps) {
  const [renaming, setRenaming] = useState(false);
  const deleteTag = useDeleteTag(tag);
  if (renaming) return <TagRenameField tag={tag} onDone={() => setRenaming(false)} />;
  return (
    <ContextMenu>
      <ContextMenuTrigger asChild>
        <SidebarItem to={`/tags/${tag.id}`} icon={<HashIcon />} label={tag.name} count={count} active={active} />
      </ContextMenuTrigger>
      {/* The focus stays where the menu leaves it: the rename field takes it on its own. */}
      <ContextMenuContent className="w-48" onCloseAutoFocus={(event) => event.preventDefault()}>
        <ContextMenuItem onSelect={() => setRenaming(true)}>
          <PencilIcon />
          Rename
        </ContextMenuItem>
        <ContextMenuSeparator />
        <ContextMenuItem variant="destructive" onSelect={deleteTag}>
          <Trash2Icon />
          Delete
        </ContextMenuItem>
      </ContextMenuContent>
    </ContextMenu>
  );
}
