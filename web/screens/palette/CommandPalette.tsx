// The window-wide search and command dialog: sheets by title, sheet tags by name, lines of
// sheets through the server's search, commands by label and a pasted share link, narrowed
// by a scope. It also owns the window's search, new-sheet and refresh-rates keys, swallows
// the print key off a sheet page and makes a new sheet on the key C.
import { useMutation, useQuery } from '@tanstack/react-query';
import { useNavigate, useRouterState } from '@tanstack/react-router';
import { FileIcon, HashIcon, LinkIcon, LockIcon } from 'lucide-react';
import { useEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent, type ReactNode } from 'react';
import { ensureLockPin } from '../../account/pin/setUp.ts';
import { isUnlocked, useUnlocked } from '../../account/unlocked.ts';
import { platform } from '../../platform/holder.ts';
import type { Platform } from '../../platform/types.ts';
import { queryClient, queryOptions, tagName } from '../../sync/cache.ts';
import { lockMutation, preferencesMutation } from '../../sync/changes.ts';
import { addSheet } from '../../sync/pending.ts';
import { ratesQuery, sheetsQuery, tagsQuery } from '../../sync/queries.ts';
import type { LinkPreview, SearchHit, SheetListItem, Tag } from '../../sync/types.ts';
import { cn } from '../../ui/cn.ts';
import { Command, CommandGroup, CommandInput, CommandItem, CommandList } from '../../ui/command.tsx';
import { Dialog, DialogContent, DialogTitle } from '../../ui/dialog.tsx';
import { countText, displayTitle } from '../../ui/format.ts';
import { Kbd } from '../../ui/labels.tsx';
import { joinByLink, linkMembers, linkOwner } from '../actions/join.ts';
import { useOpenSheet } from '../actions/openSheet.ts';
import { shareCodeFromUrl } from '../actions/shareLinks.ts';
import { applyLook, isDark, LookStore } from '../look.ts';
import { matchesShortcut, shortcutLabel } from '../shortcuts.ts';
import {
  currentSheetId,
  needleOf,
  paletteCommandRows,
  paletteCommands,
  paletteSheets,
  paletteTags,
  type PaletteCommand,
} from './commands.ts';
import { HighlightMatch } from './HighlightMatch.tsx';
import { paletteKeyAction, type PaletteKeyState } from './keys.ts';
import { paletteOpener } from './paletteOpener.ts';

export const scopes = ['all', 'sheets', 'lines', 'commands'] as const;
export type PaletteScope = (typeof scopes)[number];

/** How long the query stays still before the server's line search runs. */
export const searchSettleMs = 150;
/** The most line rows shown. */
export const lineLimit = 8;

/** The trimmed text, once it has stayed the same for `ms`. */
function useSettledText(text: string, ms: number): string {
  const [settled, setSettled] = useState(() => text.trim());
  useEffect(() => {
    const timer = setTimeout(() => setSettled(text.trim()), ms);
    return () => clearTimeout(timer);
  }, [text, ms]);
  return settled;
}

const wide = (scope: PaletteScope, own: PaletteScope) => scope === 'all' || scope === own;

export function CommandPalette() {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [scope, setScope] = useState<PaletteScope>('all');
  const [highlighted, setHighlighted] = useState('');
  const settled = useSettledText(query, searchSettleMs);
  const path = useRouterState({ select: (state) => state.location.pathname });
  const navigate = useNavigate();
  const openSheet = useOpenSheet();
  const sheets = sheetsQuery().data ?? [];
  const tags = tagsQuery().data ?? [];
  const rates = ratesQuery();
  const lock = useMutation(lockMutation, queryClient);
  const preferences = useMutation(preferencesMutation, queryClient);
  const dark = useSyncExternalStore(LookStore.subscribe, isDark, () => false);
  const currentId = currentSheetId(path);
  const current = currentId === undefined ? undefined : sheets.find((sheet) => sheet.id === currentId);
  // Drawn again when this sheet is unlocked or locked again here.
  useUnlocked(currentId ?? '');

  useEffect(() => paletteOpener.subscribe(setOpen), []);

  // Opened again while its closing is still drawn, the dialog keeps its field: focus it here.
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (open) field.current?.focus({ preventScroll: true });
  }, [open]);

  // Closing by choosing a row keeps the query for the next opening.
  const close = () => setOpen(false);
  const startNewSheet = () => {
    close();
    openSheet(addSheet().id, { first: true });
  };
  const refreshRates = () => void rates.refetch();
  const openFromPalette = (sheetId: string, newWindow = false) => {
    close();
    if (newWindow) void platform<Platform>().openSheetWindow(sheetId);
    else void navigate({ to: '/sheets/$sheetId', params: { sheetId } });
  };

  // One window listener for the palette's life; it reads the palette as it is now.
  const keyState = useRef<PaletteKeyState>({ open, path });
  const keyActions = useRef({ startNewSheet, refreshRates });
  useEffect(() => {
    keyState.current = { open, path };
    keyActions.current = { startNewSheet, refreshRates };
  });
  useEffect(() => {
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      const action = paletteKeyAction(event, keyState.current);
      if (action === null) return;
      event.preventDefault();
      if (action === 'toggle') setOpen((was) => !was);
      else if (action === 'newSheet') keyActions.current.startNewSheet();
      else if (action === 'refreshRates') keyActions.current.refreshRates();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  const commands = paletteCommands({
    current,
    isUnlocked,
    dark,
    newSheet: startNewSheet,
    lock: (sheetId, locked) => {
      const change = () => lock.mutate({ id: sheetId, value: locked });
      if (!locked) change();
      else ensureLockPin(change).catch((error: unknown) => console.error('locking the sheet failed', error));
    },
    refreshRates,
    go: (to) => void navigate({ to }),
    switchLook: (appearance) => {
      preferences.mutate({ appearance });
      applyLook(appearance);
    },
  });

  const trimmed = query.trim();
  const needle = needleOf(query);
  const code = shareCodeFromUrl(query);
  const link = useQuery({ ...queryOptions.link(code ?? ''), enabled: open && code !== null }, queryClient);
  const searching = open && settled !== '' && wide(scope, 'lines');
  const search = useQuery({ ...queryOptions.search(settled), enabled: searching }, queryClient);

  const sheetRows = wide(scope, 'sheets') ? paletteSheets(sheets, needle) : [];
  const tagRows = wide(scope, 'sheets') ? paletteTags(tags, needle) : [];
  const lineRows = searching ? (search.data ?? []).slice(0, lineLimit) : [];
  const commandRows = wide(scope, 'commands') ? paletteCommandRows(commands, needle) : [];
  const locked = sheets.filter((sheet) => sheet.locked).length;

  // The rows' values in order, and the sheet behind each row that has one.
  const rowSheets = new Map<string, string>();
  for (const sheet of sheetRows) rowSheets.set(`sheet-${sheet.id}`, sheet.id);
  for (const hit of lineRows) rowSheets.set(lineValue(hit), hit.sheetId);
  const values = [
    ...(code !== null ? ['join-link'] : []),
    ...sheetRows.map((sheet) => `sheet-${sheet.id}`),
    ...tagRows.map((tag) => `tag-${tag.id}`),
    ...lineRows.map(lineValue),
    ...commandRows.map((command) => `cmd-${command.label}`),
  ];
  // A highlighted row that has gone hands the highlight to the first row.
  const selected = values.includes(highlighted) ? highlighted : (values[0] ?? '');

  const onFieldKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (!matchesShortcut(event, 'openInNewWindow')) return;
    const sheetId = rowSheets.get(selected);
    if (sheetId === undefined) return;
    event.preventDefault();
    openFromPalette(sheetId, true);
  };

  const onOpenChange = (next: boolean) => {
    setOpen(next);
    // Escape or a click outside: the next opening starts empty.
    if (!next) setQuery('');
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent
        showCloseButton={false}
        aria-describedby={undefined}
        // Above the overlay also when opened again during its closing: the overlay, done
        // sooner, comes back after the content that was still there.
        className={cn(
          'z-[51] top-[120px] w-[640px] max-w-[calc(100%-2rem)] translate-y-0 gap-0 overflow-hidden rounded-xl p-0 text-[13px]',
          'shadow-[0_24px_64px_rgb(0_0_0/0.1)]',
        )}
      >
        <DialogTitle className="sr-only">Search</DialogTitle>
        <Command shouldFilter={false} loop vimBindings={false} value={selected} onValueChange={setHighlighted}>
          <CommandInput
            ref={field}
            autoFocus
            value={query}
            onValueChange={setQuery}
            onKeyDown={onFieldKeyDown}
            placeholder="Search sheets, lines and commands"
            wrapperClassName="h-[52px] gap-3 px-4 [&>svg]:opacity-100 [&>svg]:text-tertiary"
            className="h-full py-0 text-base"
            end={<Kbd>esc</Kbd>}
          />
          <ScopeRow scope={scope} onScope={setScope} />
          <CommandList className="max-h-[420px] p-1.5">
            {values.length === 0 && (
              <div className="px-2 py-6 text-center text-muted-foreground">Nothing matches “{query}”.</div>
            )}
            {code !== null && (
              <PaletteGroup heading="Share link">
                <LinkRow
                  preview={link.data}
                  failed={link.isError}
                  onSelect={() => {
                    close();
                    void joinByLink(code, (sheetId) => openSheet(sheetId));
                  }}
                />
              </PaletteGroup>
            )}
            {sheetRows.length + tagRows.length > 0 && (
              <PaletteGroup heading="Sheets">
                {sheetRows.map((sheet) => (
                  <SheetRow
                    key={sheet.id}
                    sheet={sheet}
                    tags={tags}
                    query={trimmed}
                    onSelect={() => openFromPalette(sheet.id)}
                  />
                ))}
                {tagRows.map((tag) => (
                  <TagRow
                    key={tag.id}
                    tag={tag}
                    count={sheets.filter((sheet) => sheet.tagIds.includes(tag.id)).length}
                    query={trimmed}
                    onSelect={() => {
                      close();
                      void navigate({ to: '/tags/$tagId', params: { tagId: tag.id } });
                    }}
                  />
                ))}
              </PaletteGroup>
            )}
            {lineRows.length > 0 && (
              <PaletteGroup heading="Lines">
                {lineRows.map((hit) => (
                  <LineRow
                    key={lineValue(hit)}
                    hit={hit}
                    createdAt={sheets.find((sheet) => sheet.id === hit.sheetId)?.createdAt}
                    query={trimmed}
                    onSelect={() => openFromPalette(hit.sheetId)}
                  />
                ))}
              </PaletteGroup>
            )}
            {commandRows.length > 0 && (
              <PaletteGroup heading="Commands">
                {commandRows.map((command) => (
                  <CommandRow
                    key={command.label}
                    command={command}
                    onSelect={() => {
                      close();
                      command.run();
                    }}
                  />
                ))}
              </PaletteGroup>
            )}
          </CommandList>
          <Footer locked={locked} />
        </Command>
      </DialogContent>
    </Dialog>
  );
}

function lineValue(hit: SearchHit): string {
  return `line-${hit.sheetId}-${hit.line}`;
}

function ScopeRow({ scope, onScope }: { scope: PaletteScope; onScope: (scope: PaletteScope) => void }) {
  return (
    <div role="group" aria-label="Search in" className="flex gap-1.5 border-b px-4 py-2">
      {scopes.map((each) => (
        <button
          key={each}
          type="button"
          aria-pressed={scope === each}
          onClick={() => onScope(each)}
          className={cn(
            'h-[26px] rounded-full px-3 text-xs font-medium outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50',
            scope === each ? 'bg-primary text-primary-foreground' : 'text-muted-foreground hover:bg-accent',
          )}
        >
          {each[0]!.toUpperCase() + each.slice(1)}
        </button>
      ))}
    </div>
  );
}

function PaletteGroup({ heading, children }: { heading: string; children: ReactNode }) {
  return (
    <CommandGroup heading={heading} className="p-0 [&_[cmdk-group-heading]]:text-tertiary">
      {children}
    </CommandGroup>
  );
}

interface RowProps {
  value: string;
  icon: ReactNode;
  children: ReactNode;
  /** At the right of the row. */
  end?: ReactNode;
  sheetId?: string;
  onSelect: () => void;
}

function Row({ value, icon, children, end, sheetId, onSelect }: RowProps) {
  return (
    <CommandItem
      value={value}
      data-sheet-id={sheetId}
      onSelect={onSelect}
      className="h-10 gap-2.5 rounded-lg px-2.5 text-[13px] data-[selected=true]:bg-sidebar"
    >
      <span aria-hidden className="flex w-4 shrink-0 justify-center text-tertiary [&_svg]:text-tertiary">
        {icon}
      </span>
      <span className="min-w-0 flex-1 truncate">{children}</span>
      {end ? <span className="shrink-0 text-xs text-tertiary">{end}</span> : null}
    </CommandItem>
  );
}

function LinkRow({
  preview,
  failed,
  onSelect,
}: {
  preview: LinkPreview | undefined;
  failed: boolean;
  onSelect: () => void;
}) {
  const label = preview
    ? `Join “${displayTitle(preview.title, preview.createdAt)}”`
    : failed
      ? 'That link has been turned off'
      : 'Looking up the link…';
  return (
    <Row
      value="join-link"
      icon={<LinkIcon />}
      end={preview ? `${linkOwner(preview)} · ${linkMembers(preview)}` : undefined}
      onSelect={onSelect}
    >
      {label}
    </Row>
  );
}

function SheetRow(props: { sheet: SheetListItem; tags: Tag[]; query: string; onSelect: () => void }) {
  const { sheet, tags, query, onSelect } = props;
  const firstTag = sheet.tagIds.length > 0 ? tagName(tags, sheet.tagIds[0]!) : undefined;
  const notes = [firstTag, sheet.members.length > 1 ? 'Shared' : undefined, sheet.locked ? 'Locked' : undefined];
  return (
    <Row
      value={`sheet-${sheet.id}`}
      sheetId={sheet.id}
      icon={<FileIcon />}
      end={notes.filter((note) => note !== undefined).join(' · ')}
      onSelect={onSelect}
    >
      <HighlightMatch text={displayTitle(sheet.title, sheet.createdAt)} query={query} />
    </Row>
  );
}

function TagRow(props: { tag: Tag; count: number; query: string; onSelect: () => void }) {
  const { tag, count, query, onSelect } = props;
  return (
    <Row value={`tag-${tag.id}`} icon={<HashIcon />} end={`Tag · ${countText(count, 'sheet')}`} onSelect={onSelect}>
      <HighlightMatch text={tag.name} query={query} />
    </Row>
  );
}

function LineRow(props: { hit: SearchHit; createdAt: number | undefined; query: string; onSelect: () => void }) {
  const { hit, createdAt, query, onSelect } = props;
  return (
    <Row
      value={lineValue(hit)}
      sheetId={hit.sheetId}
      icon={<span className="text-[13px] leading-none">≡</span>}
      end={displayTitle(hit.title, createdAt)}
      onSelect={onSelect}
    >
      <HighlightMatch text={hit.snippet} query={query} />
    </Row>
  );
}

function CommandRow({ command, onSelect }: { command: PaletteCommand; onSelect: () => void }) {
  const Icon = command.icon;
  return (
    <Row
      value={`cmd-${command.label}`}
      icon={<Icon />}
      end={command.chip && <Kbd>{command.chip}</Kbd>}
      onSelect={onSelect}
    >
      {command.label}
    </Row>
  );
}

function Footer({ locked }: { locked: number }) {
  return (
    <div className="flex h-9 items-center gap-4 border-t px-4 text-xs text-tertiary">
      {locked > 0 && (
        <span className="flex items-center gap-1.5">
          <LockIcon aria-hidden className="size-3" />
          {countText(locked, 'locked sheet')} not searched
        </span>
      )}
      <span className="ml-auto flex items-center gap-4">
        <span>↑↓ to move</span>
        <span>↵ to open</span>
        <span>{shortcutLabel('openInNewWindow', true)} to open in a new window</span>
      </span>
    </div>
  );
}
