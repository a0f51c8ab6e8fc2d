// The list view: a table of the groups' sheets whose columns follow its own width, with
// foldable group headers, selection by click, range and marquee, and, grouped by tag,
// dragging sheets by their handle onto another group.
import { ChevronDownIcon, FileTextIcon, LockIcon, PinIcon } from 'lucide-react';
import { useLayoutEffect, useRef, useState, type CSSProperties, type RefObject } from 'react';
import type { SheetListItem, Tag } from '../../sync/types.ts';
import { AvatarStack } from '../../ui/avatar.tsx';
import { cn } from '../../ui/cn.ts';
import { displayTitle, formatRecent } from '../../ui/format.ts';
import { gridTemplate, tableColumns, type SheetColumn } from './columns.ts';
import { FirstTag, SelectBox } from './items.tsx';
import type { SheetGroup } from './order.ts';
import { DragGhost, MarqueeBox } from './overlays.tsx';
import { useDragToGroup, type DragState, type DropHandler } from './useDragToGroup.ts';
import { useMarqueeSelection } from './useMarqueeSelection.ts';
import { otherMembers } from './view.ts';

/** What the click rule reads of a click (or of the key that stands for one). */
export type ClickEventKeys = Pick<MouseEvent, 'shiftKey' | 'ctrlKey' | 'metaKey'>;

/** What both views take from the page. */
export interface SheetViewProps {
  groups: readonly SheetGroup[];
  tags: readonly Tag[];
  selected: ReadonlySet<string>;
  setSelected(ids: Set<string>): void;
  /** A checkbox press. */
  onToggle(id: string): void;
  /** The click rule, with the keys held. */
  onClick(id: string, keys: ClickEventKeys): void;
  /** A double click: opens only while a selection exists. */
  onDoubleClick(id: string): void;
  onOpen(id: string): void;
  /** The signed-in user's id. */
  userId: string | null | undefined;
}

export interface SheetTableProps extends SheetViewProps {
  folded: ReadonlySet<string>;
  onFold(key: string): void;
  /** Given only when grouped by tag: enables dragging. */
  onDrop?: DropHandler | undefined;
}

/** The element's border-box width, followed by a ResizeObserver on the element itself. */
function useElementWidth(ref: RefObject<HTMLElement | null>): number {
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    setWidth(element.getBoundingClientRect().width);
    const observer = new ResizeObserver((entries) => {
      const entry = entries[entries.length - 1];
      const size = entry?.borderBoxSize?.[0]?.inlineSize ?? element.getBoundingClientRect().width;
      setWidth(size);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return width;
}

const headerNames: Readonly<Record<SheetColumn, string>> = {
  select: '',
  name: 'Name',
  tags: 'Tags',
  people: 'People',
  created: 'Created',
  edited: 'Edited',
};

const rightAligned = (column: SheetColumn) => column === 'created' || column === 'edited';

export function SheetTable(props: SheetTableProps) {
  const { groups, selected, setSelected, folded, onFold, onDrop } = props;
  const viewRef = useRef<HTMLDivElement>(null);
  const columns = tableColumns(useElementWidth(viewRef));
  const template: CSSProperties = { gridTemplateColumns: gridTemplate(columns) };
  const box = useMarqueeSelection(viewRef, selected, setSelected);
  const drag = useDragToGroup(viewRef, { enabled: onDrop !== undefined, selected, onDrop });

  return (
    <div ref={viewRef} role="table" aria-label="Sheets" className="relative min-h-0 flex-1 overflow-y-auto text-sm">
      <div role="rowgroup">
        <div
          role="row"
          className="grid h-[34px] items-center px-2 text-xs text-muted-foreground"
          style={template}
          data-slot="sheet-table-header"
        >
          {columns.map((column) => (
            <div
              key={column}
              role="columnheader"
              aria-label={column === 'select' ? 'Selected' : undefined}
              className={cn('truncate px-2', rightAligned(column) && 'text-right')}
            >
              {headerNames[column]}
            </div>
          ))}
        </div>
      </div>
      {groups.map((group) => (
        <TableGroup
          key={group.key}
          {...props}
          group={group}
          columns={columns}
          template={template}
          folded={folded.has(group.key)}
          onFold={onFold}
          dragEnabled={onDrop !== undefined}
          drag={drag}
        />
      ))}
      {/* Room for the selection bar below the last row. */}
      <div aria-hidden className="h-20" />
      <MarqueeBox box={box} />
      <DragGhost drag={drag} groups={groups} />
    </div>
  );
}

interface TableGroupProps extends SheetViewProps {
  group: SheetGroup;
  columns: readonly SheetColumn[];
  template: CSSProperties;
  folded: boolean;
  onFold(key: string): void;
  dragEnabled: boolean;
  drag: DragState | null;
}

const headerBand = 'color-mix(in srgb, var(--sidebar) 50%, var(--background))';
const dropRing = 'inset 0 0 0 2px color-mix(in srgb, var(--primary) 55%, transparent)';

function TableGroup({ group, folded, onFold, dragEnabled, drag, ...rest }: TableGroupProps) {
  const takesDrops = dragEnabled && group.key !== 'pinned';
  const target = drag?.over === group.key;
  return (
    <div
      role="rowgroup"
      aria-label={group.label ?? undefined}
      data-group-key={group.key}
      data-drop-group={takesDrops ? group.key : undefined}
      data-drop-target={target || undefined}
      className={cn('transition-[box-shadow,background-color] duration-150', target && 'bg-primary/[0.06]')}
      style={target ? { boxShadow: dropRing } : undefined}
    >
      {group.label !== null && (
        <button
          type="button"
          data-no-marquee
          aria-expanded={!folded}
          className="flex h-[34px] w-full items-center gap-1.5 px-3 text-left text-xs font-medium"
          style={{ background: headerBand }}
          onClick={() => onFold(group.key)}
        >
          <ChevronDownIcon className={cn('size-3.5 transition-transform', folded && '-rotate-90')} />
          {group.icon === 'pin' && <PinIcon className="size-3.5 text-tertiary" />}
          <span>{group.label}</span>
          <span className="text-muted-foreground">{group.sheets.length}</span>
        </button>
      )}
      {!folded &&
        group.sheets.map((sheet) => (
          <TableRow
            key={sheet.id}
            {...rest}
            sheet={sheet}
            dragEnabled={dragEnabled}
            dimmed={drag !== null && drag.from === group.key && drag.ids.includes(sheet.id)}
          />
        ))}
    </div>
  );
}

interface TableRowProps extends SheetViewProps {
  sheet: SheetListItem;
  columns: readonly SheetColumn[];
  template: CSSProperties;
  dragEnabled: boolean;
  /** Dragged from this group: its handle shows at half strength. */
  dimmed: boolean;
}

function TableRow(props: TableRowProps) {
  const { sheet, columns, template, selected, onClick, onDoubleClick, onOpen } = props;
  const checked = selected.has(sheet.id);
  return (
    <div
      role="row"
      tabIndex={0}
      aria-selected={checked}
      data-marquee-item
      data-sheet-id={sheet.id}
      className={cn(
        'group/item grid h-10 cursor-default items-center px-2 outline-none',
        checked ? 'bg-primary/[0.08] hover:bg-primary/10' : 'hover:bg-sidebar focus:bg-sidebar',
      )}
      style={template}
      onClick={(event) => onClick(sheet.id, event)}
      onDoubleClick={() => onDoubleClick(sheet.id)}
      onKeyDown={(event) => {
        if (event.key === 'Enter' && event.target === event.currentTarget) onOpen(sheet.id);
      }}
    >
      {columns.map((column) => (
        <div
          key={column}
          role="cell"
          className={cn('flex min-w-0 items-center px-2', rightAligned(column) && 'justify-end')}
        >
          <TableCell column={column} {...props} checked={checked} />
        </div>
      ))}
    </div>
  );
}

function TableCell({
  column,
  sheet,
  checked,
  selected,
  tags,
  userId,
  onToggle,
  dragEnabled,
  dimmed,
}: TableRowProps & { column: SheetColumn; checked: boolean }) {
  const title = displayTitle(sheet.title, sheet.createdAt);
  switch (column) {
    case 'select':
      return (
        <SelectBox
          sheet={sheet}
          checked={checked}
          anySelected={selected.size > 0}
          onToggle={onToggle}
          className="size-4"
        />
      );
    case 'name':
      return (
        <>
          <span
            data-drag-handle={dragEnabled || undefined}
            data-no-marquee={dragEnabled || undefined}
            data-sheet-id={sheet.id}
            className={cn('flex min-w-0 items-center gap-2', dimmed && 'opacity-50')}
          >
            <FileTextIcon className="size-4 shrink-0 text-muted-foreground" />
            <span className="truncate">{title}</span>
          </span>
          {sheet.locked && <LockIcon role="img" aria-label="Locked" className="ml-1.5 size-3 shrink-0 text-tertiary" />}
        </>
      );
    case 'tags':
      return (
        <>
          <FirstTag sheet={sheet} tags={tags} />
          {sheet.tagIds.length > 1 && (
            <span className="ml-1 shrink-0 text-xs text-muted-foreground">+{sheet.tagIds.length - 1}</span>
          )}
        </>
      );
    case 'people': {
      const others = otherMembers(sheet, userId);
      return others.length > 0 ? <AvatarStack people={others} /> : <span className="text-faint">—</span>;
    }
    case 'created':
      return <span className="truncate text-muted-foreground">{formatRecent(sheet.createdAt)}</span>;
    case 'edited':
      return <span className="truncate text-muted-foreground">{formatRecent(sheet.editedAt)}</span>;
  }
}
