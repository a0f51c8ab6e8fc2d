// The sidebar column: its resize edge, the title row (a window drag region with Search and
// New sheet), the navigation rows with their counts, the sheet tags, the pinned and the
// recently opened sheets.
import { useRouterState } from '@tanstack/react-router';
import { FileIcon, PinIcon, SearchIcon, SquarePenIcon, TagIcon, Trash2Icon, UsersIcon } from 'lucide-react';
import { useEffect, useMemo, type ReactNode } from 'react';
import { dragRegion } from '../../styles/dragRegion.ts';
import { warmSidebarSheets } from '../../sync/background/registry.ts';
import { addSheet } from '../../sync/pending.ts';
import { sheetsQuery, tagsQuery, trashQuery } from '../../sync/queries.ts';
import type { SheetListItem } from '../../sync/types.ts';
import { Button } from '../../ui/button.tsx';
import { cn } from '../../ui/cn.ts';
import { useOpenSheet } from '../actions/openSheet.ts';
import { paletteOpener } from '../palette/paletteOpener.ts';
import { shortcutLabel } from '../shortcuts.ts';
import { Tooltip } from '../tooltip.tsx';
import { sidebarModel, type SidebarNavRow } from './sidebarData.ts';
import { SidebarItem, SidebarSection, SidebarSheetItem, SidebarTagItem } from './SidebarItems.tsx';
import { useSidebarResize, type SidebarResize } from './useSidebarResize.ts';

const navIcons: Record<SidebarNavRow['id'], ReactNode> = {
  sheets: <FileIcon />,
  shared: <UsersIcon />,
  tags: <TagIcon />,
  trash: <Trash2Icon />,
};

/** "≡", the mark of a recently opened sheet. */
const recentGlyph = <span className="text-[13px] leading-none">≡</span>;

export function Sidebar() {
  const sheets = sheetsQuery().data;
  const tags = tagsQuery().data;
  const trash = trashQuery().data;
  const path = useRouterState({ select: (state) => state.location.pathname });
  const resize = useSidebarResize();

  useEffect(() => warmSidebarSheets(sheets), [sheets]);
  const model = useMemo(() => sidebarModel(sheets, tags, trash), [sheets, tags, trash]);

  return (
    <aside
      aria-label="Sheets"
      className="relative flex h-full shrink-0 flex-col px-2.5 pb-3"
      style={{ width: resize.width }}
    >
      <ResizeEdge resize={resize} />
      <TitleRow />
      <div className="-mx-2.5 min-h-0 flex-1 overflow-y-auto px-2.5">
        <div className="flex flex-col gap-px">
          {model.nav.map((row) => (
            <SidebarItem
              key={row.id}
              to={row.to}
              icon={navIcons[row.id]}
              label={row.label}
              count={row.count}
              active={path === row.to}
            />
          ))}
        </div>
        {model.tags.length > 0 && (
          <SidebarSection id="tags" title="Sheet tags">
            {model.tags.map(({ tag, count }) => (
              <SidebarTagItem key={tag.id} tag={tag} count={count} active={path === `/tags/${tag.id}`} />
            ))}
          </SidebarSection>
        )}
        <SheetSection id="pinned" title="Pinned" sheets={model.pinned} icon={<PinIcon />} path={path} />
        <SheetSection id="recent" title="Recent" sheets={model.recent} icon={recentGlyph} path={path} />
      </div>
    </aside>
  );
}

/** A section of sheet rows, not drawn while it has none. */
function SheetSection(props: {
  id: string;
  title: string;
  sheets: readonly SheetListItem[];
  icon: ReactNode;
  path: string;
}) {
  const { id, title, sheets, icon, path } = props;
  if (sheets.length === 0) return null;
  return (
    <SidebarSection id={id} title={title}>
      {sheets.map((sheet) => (
        <SidebarSheetItem key={sheet.id} sheet={sheet} icon={icon} active={path === `/sheets/${sheet.id}`} />
      ))}
    </SidebarSection>
  );
}

/** The 50 px title row: room for the window's buttons, then Search and New sheet; it moves the window. */
function TitleRow() {
  const openSheet = useOpenSheet();
  const search = shortcutLabel('search');
  return (
    <div {...dragRegion} className="flex h-[50px] shrink-0 items-center gap-1 pt-3 pr-1.5 pl-[78px]">
      <div {...dragRegion} className="h-full min-w-0 flex-1" />
      <Tooltip content={`Search  ${search}`} side="bottom">
        <Button
          variant="ghost"
          className="size-7 p-0 text-muted-foreground hover:text-foreground"
          aria-label={`Search (${search})`}
          onClick={() => paletteOpener.open()}
        >
          <SearchIcon className="size-4" />
        </Button>
      </Tooltip>
      <Tooltip content="New sheet  C" side="bottom">
        <Button
          variant="outline"
          className="size-7 p-0 text-muted-foreground hover:text-foreground"
          aria-label="New sheet (C)"
          onClick={() => openSheet(addSheet().id, { first: true })}
        >
          <SquarePenIcon className="size-4" />
        </Button>
      </Tooltip>
    </div>
  );
}

/** The 8 px separator on the sidebar's right border that resizes it. */
function ResizeEdge({ resize }: { resize: SidebarResize }) {
  return (
    <Tooltip content="Drag to resize, double-click to reset" side="right">
      <div
        role="separator"
        aria-orientation="vertical"
        aria-label="Sidebar width"
        data-dragging={resize.dragging || undefined}
        className="group/edge absolute inset-y-0 -right-1 z-10 flex w-2 cursor-col-resize justify-center"
        {...resize.edge}
      >
        <span
          className={cn(
            'h-full w-px bg-transparent transition-colors group-hover/edge:bg-border',
            resize.dragging && 'bg-primary/50 group-hover/edge:bg-primary/50',
          )}
        />
      </div>
    </Tooltip>
  );
}
