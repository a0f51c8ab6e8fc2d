// The main page inside the shell: every sheet ("/sheets"), the shared ones ("/shared") or
// one tag's ("/tags/$tagId"), with a header, an optional filter row and the sheets as a
// table or as cards, grouped and sorted as the user's stored view says.
import { useMutation } from '@tanstack/react-query';
import { useParams } from '@tanstack/react-router';
import { FileTextIcon, FilterIcon, LayoutGridIcon, ListIcon, PlusIcon } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { queryClient } from '../../sync/cache.ts';
import { preferencesMutation } from '../../sync/changes.ts';
import { addSheet } from '../../sync/pending.ts';
import { meQuery, sheetsQuery, tagsQuery } from '../../sync/queries.ts';
import { Button } from '../../ui/button.tsx';
import { cn } from '../../ui/cn.ts';
import { useOpenSheet } from '../actions/openSheet.ts';
import { isTypingTarget } from '../actions/typing.ts';
import { HeaderSpacer, PageHeader } from '../shell/PageHeader.tsx';
import { useNarrowerThan } from '../shell/sidebarState.ts';
import { matchesShortcut } from '../shortcuts.ts';
import { FilterRow } from './FilterRow.tsx';
import { anyLayerOpen } from './layers.ts';
import { moveSheetsToGroup } from './moveToGroup.ts';
import { visibleOrder } from './order.ts';
import { clickRule, doubleClickRule, toggleSheet, type SheetSelection } from './selection.ts';
import { SelectionBar } from './SelectionBar.tsx';
import { SheetGallery } from './SheetGallery.tsx';
import { SheetTable, type ClickEventKeys } from './SheetTable.tsx';
import { hasModKey } from '../shortcuts.ts';
import {
  emptySheetsText,
  isFiltered,
  sheetListModel,
  sheetsViewOf,
  type SheetListScope,
  type SheetsView,
} from './view.ts';

/** Below this window width the header's buttons show their icons only. */
export const headerWordsWidth = 480;

/** How often the page is drawn again, so "<n>m ago" stays current. */
export const minuteTick = 60_000;

/** Draws the caller again every minute while it is shown. */
export function useMinuteTick(): void {
  const [, setTick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setTick((n) => n + 1), minuteTick);
    return () => clearInterval(timer);
  }, []);
}

/** The view in force and its writer: the whole record, merged with the change, in one write. */
function useSheetsView(): [SheetsView, (change: Partial<SheetsView>) => void] {
  const view = sheetsViewOf(meQuery().data?.preference);
  const write = useMutation(preferencesMutation, queryClient);
  const change = (fields: Partial<SheetsView>) => write.mutate({ sheetsView: { ...view, ...fields } });
  return [view, change];
}

export function EmptySheets({ scope, filtered }: { scope: SheetListScope; filtered: boolean }) {
  return (
    <div data-slot="empty-sheets" className="flex flex-1 flex-col items-center justify-center gap-3 p-6 text-center">
      <FileTextIcon className="size-8 text-faint" />
      <p className="text-sm text-muted-foreground">{emptySheetsText(scope, filtered)}</p>
    </div>
  );
}

const emptySelection: SheetSelection = { selected: new Set(), anchor: null };

export interface SheetListPageProps {
  scope: SheetListScope;
  /** The route's tag, used only with scope "tag". */
  tagId?: string | undefined;
}

export function SheetListPage({ scope, tagId }: SheetListPageProps) {
  useMinuteTick();
  const me = meQuery().data;
  const sheets = sheetsQuery().data;
  const tags = tagsQuery().data;
  const [view, changeView] = useSheetsView();
  const userId = me?.user.id;
  const model = useMemo(
    () => sheetListModel({ sheets, tags, scope, tagId: tagId ?? null, view, userId }),
    [sheets, tags, scope, tagId, view, userId],
  );
  const [selection, setSelection] = useState<SheetSelection>(emptySelection);
  const [folded, setFolded] = useState<ReadonlySet<string>>(new Set());
  const openSheet = useOpenSheet();
  const narrow = useNarrowerThan(headerWordsWidth);

  const listView = view.view !== 'gallery';
  const order = useMemo(
    () => visibleOrder(model.groups, listView ? folded : new Set()),
    [model.groups, listView, folded],
  );
  const { selected } = selection;
  const allPicked = order.length > 0 && order.every((id) => selected.has(id));

  const selectAll = useCallback(
    () =>
      setSelection((was) => {
        const all = order.length > 0 && order.every((id) => was.selected.has(id));
        return { ...was, selected: new Set(all ? [] : order) };
      }),
    [order],
  );
  const clear = useCallback(() => setSelection((was) => ({ ...was, selected: new Set() })), []);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (isTypingTarget(event.target) || anyLayerOpen()) return;
      if (matchesShortcut(event, 'selectAll')) {
        event.preventDefault();
        selectAll();
      } else if (event.key === 'Escape' && selected.size > 0) {
        event.preventDefault();
        clear();
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [selectAll, clear, selected.size]);

  const onClick = (id: string, keys: ClickEventKeys) => {
    const outcome = clickRule(selection, order, id, { shift: keys.shiftKey, mod: hasModKey(keys) });
    if (outcome.kind === 'open') openSheet(id);
    else if (outcome.kind === 'select') setSelection(outcome.selection);
  };
  const onDoubleClick = (id: string) => {
    if (doubleClickRule(selection, id).kind === 'open') openSheet(id);
  };
  const viewProps = {
    groups: model.groups,
    tags: tags ?? [],
    selected,
    setSelected: (ids: Set<string>) => setSelection((was) => ({ ...was, selected: ids })),
    onToggle: (id: string) => setSelection((was) => toggleSheet(was, id)),
    onClick,
    onDoubleClick,
    onOpen: (id: string) => openSheet(id),
    userId,
  };

  const newSheet = () => openSheet(addSheet().id, { first: true });

  return (
    <div data-slot="sheet-list-page" className="flex h-full min-h-0 flex-col">
      <PageHeader>
        <h1 className="truncate text-[15px] font-semibold">{model.title}</h1>
        <span data-slot="sheet-count" className="text-sm text-muted-foreground">
          {model.sheets.length}
        </span>
        <HeaderSpacer />
        <Button
          variant="ghost"
          size="sm"
          aria-pressed={view.showFilters}
          aria-label={narrow ? 'Filter' : undefined}
          className={cn('h-7 gap-1.5 px-2', view.showFilters && 'bg-muted')}
          onClick={() => changeView({ showFilters: !view.showFilters })}
        >
          <FilterIcon className="size-4" />
          {!narrow && 'Filter'}
        </Button>
        <div role="group" aria-label="View" className="flex h-7 items-center rounded-md bg-muted p-0.5">
          {(
            [
              ['list', 'List', ListIcon],
              ['gallery', 'Gallery', LayoutGridIcon],
            ] as const
          ).map(([value, label, Icon]) => (
            <button
              key={value}
              type="button"
              aria-label={label}
              aria-pressed={view.view === value}
              className={cn(
                'flex h-6 w-7 items-center justify-center rounded-[5px] text-muted-foreground',
                view.view === value && 'bg-background text-foreground shadow-sm',
              )}
              onClick={() => changeView({ view: value, group: null })}
            >
              <Icon className="size-4" />
            </button>
          ))}
        </div>
        <Button
          size="sm"
          aria-label={narrow ? 'New sheet' : undefined}
          className="h-7 gap-1.5 px-2.5"
          onClick={newSheet}
        >
          <PlusIcon className="size-4" />
          {!narrow && 'New sheet'}
        </Button>
      </PageHeader>
      {view.showFilters && <FilterRow scope={scope} view={view} tags={tags ?? []} onChange={changeView} />}
      <div data-slot="sheet-list-body" className="relative flex min-h-0 flex-1 flex-col">
        {sheets === undefined ? null : model.sheets.length === 0 ? (
          <EmptySheets scope={scope} filtered={isFiltered(view)} />
        ) : listView ? (
          <SheetTable
            {...viewProps}
            folded={folded}
            onFold={(key) =>
              setFolded((was) => {
                const next = new Set(was);
                if (!next.delete(key)) next.add(key);
                return next;
              })
            }
            onDrop={model.grouping === 'tag' ? moveSheetsToGroup : undefined}
          />
        ) : (
          <SheetGallery {...viewProps} />
        )}
        {selected.size > 0 && (
          <SelectionBar
            ids={selected}
            tags={tags ?? []}
            allPicked={allPicked}
            onSelectAll={selectAll}
            onClear={clear}
          />
        )}
      </div>
    </div>
  );
}

/** "/tags/$tagId": a fresh page (selection, folds) per tag. */
export function TagSheetListPage() {
  const { tagId } = useParams({ strict: false });
  return <SheetListPage key={tagId} scope="tag" tagId={tagId} />;
}
