// The page of one open sheet: the header (path, connection, the people here, the sheet's
// menu and the details control), the title field, the editor with its minimap, and the
// details panel at the right (a bottom drawer in a narrow window). While it shows it holds
// the sheet's live session, keeps the editor in step with the options, the role, the people
// and the device's editor look, and keeps the cached sheet list in step with the document.
import { PanelRightCloseIcon, PanelRightIcon, PanelRightOpenIcon, XIcon } from 'lucide-react';
import { Dialog as DialogPrimitive } from 'radix-ui';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useEditorLook } from '../../account/editorLook.ts';
import type { PersonColors } from '../../editor/answers.ts';
import { nameCompletion } from '../../editor/completion.ts';
import { createSheetEvaluator } from '../../editor/evaluator.ts';
import type { NameResolver } from '../../editor/lineView.ts';
import { Minimap } from '../../editor/Minimap.tsx';
import { createSheetEditor, type SheetEditor } from '../../editor/sheetEditor.ts';
import { toTitleKeys } from '../../editor/titleKeys.ts';
import { useEngineOptions } from '../../editor/useEngineOptions.ts';
import type { SheetResult } from '../../engine/types.ts';
import { platform } from '../../platform/holder.ts';
import { trackActivated } from '../../sync/analytics.ts';
import { queryClient, queryKeys, tagName } from '../../sync/cache.ts';
import {
  readCurrency,
  readTitle,
  sheetBody,
  writeCurrency,
  writeRate,
  writeTitle,
  writeUnits,
} from '../../sync/doc/sheetDoc.ts';
import { meQuery, sheetQuery, tagsQuery } from '../../sync/queries.ts';
import type { PresenceUser } from '../../sync/sheetSession/sheetSession.ts';
import type { Member, SheetListItem, User } from '../../sync/types.ts';
import { Avatar } from '../../ui/avatar.tsx';
import { Button } from '../../ui/button.tsx';
import { cn } from '../../ui/cn.ts';
import { displayTitle, untitledTitle } from '../../ui/format.ts';
import { fadeInOut } from '../../ui/motion.ts';
import { HeaderSpacer, PageHeader } from '../shell/PageHeader.tsx';
import { breakpoints, useNarrowerThan } from '../shell/sidebarState.ts';
import { shortcutLabel } from '../shortcuts.ts';
import { Tooltip } from '../tooltip.tsx';
import { Breadcrumb } from './Breadcrumb.tsx';
import { SheetMenu, SheetMoreButton } from './actions/SheetMenu.tsx';
import { useSheetShortcuts } from './actions/useSheetShortcuts.ts';
import { DetailsPanel } from './details/DetailsPanel.tsx';
import { EmptySheetTagButton } from './EmptySheetTagButton.tsx';
import { VersionHeaderButtons } from './history/VersionActions.tsx';
import { VersionHistoryPanel, type VersionSelection } from './history/VersionHistoryPanel.tsx';
import { VersionView } from './history/VersionView.tsx';
import { SharePopover } from './share/SharePopover.tsx';
import { useSidePanel } from './sidePanel.ts';
import { takeTitle } from './titleField.ts';
import { useLiveSheet, type LiveSheetState } from './useLiveSheet.ts';

export const sheetPlaceholder = 'Type anything, like 3.2 m × 4.5 m in sq ft';

/** The most avatars the header shows of the people here. */
export const presentShown = 5;

/** The narrow window's editor variables (below the sidebar breakpoint). */
const narrowEditor = {
  '--sheet-side': '24px',
  '--sheet-answer-column': '116px',
  '--sheet-answer-max': '128px',
} as React.CSSProperties;

export interface SheetPageProps {
  sheetId: string;
  history: boolean;
  first: boolean;
  rename: boolean;
  onCloseHistory: () => void;
  onRenameStarted: () => void;
}

/** Turns the engine's person word into a display name: "me" is the user, a member by username, else the word. */
export function resolvePerson(
  word: string,
  user: User | null | undefined,
  members: readonly Member[] | undefined,
): string {
  const lower = word.toLowerCase();
  if (lower === 'me') return user?.name ?? word;
  return members?.find((member) => member.username?.toLowerCase() === lower)?.name ?? word;
}

/** The editor's person colours: each member with a username, and "me". */
export function personColors(members: readonly Member[] | undefined, user: User | null | undefined): PersonColors {
  const colors: Record<string, string | null> = {};
  for (const member of members ?? []) if (member.username) colors[member.username.toLowerCase()] = member.avatarColor;
  if (user) colors.me = user.avatarColor;
  return colors;
}

/** Replaces the sheet's item in the cached list, without a server call; an unchanged item leaves the list. */
function updateListed(sheetId: string, change: (item: SheetListItem) => SheetListItem): void {
  const list = queryClient.getQueryData<SheetListItem[]>(queryKeys.sheets);
  if (!list) return;
  let changed = false;
  const next = list.map((item) => {
    if (item.id !== sheetId) return item;
    const updated = change(item);
    if (JSON.stringify(updated) !== JSON.stringify(item)) changed = true;
    return updated;
  });
  if (changed) queryClient.setQueryData(queryKeys.sheets, next);
}

/** Keeps the cached list in step with the document: currency and rates, and a title that isn't empty. */
function useListInStep(sheetId: string, live: LiveSheetState): void {
  const ratesText = JSON.stringify(live.rates);
  const { ready, currency, title } = live;
  useEffect(() => {
    if (!ready) return;
    const rates = JSON.parse(ratesText) as Record<string, number>;
    updateListed(sheetId, (item) => ({
      ...item,
      rates: Object.keys(rates).length > 0 ? rates : null,
      currency: currency ?? item.currency,
    }));
  }, [sheetId, ready, currency, ratesText]);
  useEffect(() => {
    if (ready && title !== '') updateListed(sheetId, (item) => ({ ...item, title }));
  }, [sheetId, ready, title]);
}

function PeopleHere({ present }: { present: readonly PresenceUser[] }) {
  if (present.length === 0) return null;
  return (
    <div
      role="group"
      aria-label={`${present.map((person) => person.name).join(', ')} here`}
      className="flex items-center"
    >
      {present.slice(0, presentShown).map((person, index) => (
        <Tooltip key={person.id} content={`${person.name} is here`} side="bottom">
          <span className={cn('flex', index > 0 && '-ml-1.5')}>
            <Avatar person={person} size={22} ring />
          </span>
        </Tooltip>
      ))}
    </div>
  );
}

function DetailsToggle({ open, onToggle }: { open: boolean; onToggle: () => void }) {
  const label = open ? 'Hide details' : 'Show details';
  return (
    <Tooltip content={`${label}  ${shortcutLabel('details')}`} side="bottom">
      <Button
        variant="ghost"
        className="size-7 text-muted-foreground hover:text-foreground"
        aria-label={label}
        aria-pressed={open}
        onClick={onToggle}
      >
        {open ? <PanelRightCloseIcon className="size-4" /> : <PanelRightOpenIcon className="size-4" />}
      </Button>
    </Tooltip>
  );
}

function DetailsDrawer({ open, onClose, children }: { open: boolean; onClose: () => void; children: React.ReactNode }) {
  return (
    <DialogPrimitive.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay className={cn(fadeInOut, 'fixed inset-0 z-50 bg-black/20')} />
        <DialogPrimitive.Content
          aria-describedby={undefined}
          className="fixed inset-x-0 bottom-0 z-50 flex max-h-[70vh] flex-col rounded-t-[14px] border-t bg-background shadow-lg outline-none"
        >
          <div aria-hidden className="mx-auto mt-2 h-1 w-9 shrink-0 rounded-full bg-border" />
          <div className="flex items-center px-6 pt-2 pb-1">
            <DialogPrimitive.Title className="flex-1 text-sm font-semibold">Details</DialogPrimitive.Title>
            <DialogPrimitive.Close asChild>
              <Button variant="ghost" className="size-7" aria-label="Close">
                <XIcon className="size-4" />
              </Button>
            </DialogPrimitive.Close>
          </div>
          <div className="min-h-0 overflow-y-auto">{children}</div>
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}

export function SheetPage({ sheetId, history, first, rename, onCloseHistory, onRenameStarted }: SheetPageProps) {
  const me = meQuery().data ?? null;
  const user = me?.user ?? null;
  const item = sheetQuery(sheetId).data;
  const tags = tagsQuery().data;
  const live = useLiveSheet(sheetId, user);
  const panel = useSidePanel();
  const look = useEditorLook();
  const narrow = useNarrowerThan(breakpoints.sidebar);
  const drawerWindow = useNarrowerThan(breakpoints.details);
  const { deviceWord } = platform<{ deviceWord: string }>();

  // The sheet's own settings, from the document once it has them, else from the list.
  const currency = live.currency ?? item?.currency ?? null;
  const customRates = live.ready ? live.rates : (item?.rates ?? null);
  const options = useEngineOptions(currency, customRates, live.units);
  const readOnly = (live.role ?? item?.role) === 'viewer';

  const [latest, setLatest] = useState<SheetResult | null>(null);
  const [empty, setEmpty] = useState(true);
  const [editor, setEditor] = useState<SheetEditor | null>(null);
  const [drawer, setDrawer] = useState(false);
  // The version the history list shows; none while nothing is shown (or outside the mode).
  const [shownVersion, setShownVersion] = useState<VersionSelection | null>(null);
  if (!history && shownVersion) setShownVersion(null);
  const versionShown = history ? shownVersion : null;
  const hostRef = useRef<HTMLDivElement>(null);
  const sectionRef = useRef<HTMLElement>(null);
  const titleRef = useRef<HTMLInputElement>(null);
  const layoutSubscribers = useRef(new Set<() => void>());

  // What the editor reads when it is made, and the resolver at every call.
  const latestProps = useRef({ user, item, readOnly, look, first, rename, onRenameStarted });
  useEffect(() => {
    latestProps.current = { user, item, readOnly, look, first, rename, onRenameStarted };
  });
  const focusSteps = useRef({ editor: false, first: false, rename: false });

  const focusTitleEnd = useCallback(() => {
    const field = titleRef.current;
    if (!field) return;
    field.focus();
    field.setSelectionRange(field.value.length, field.value.length);
  }, []);
  const selectTitle = useCallback(() => {
    const field = titleRef.current;
    if (!field) return;
    field.focus();
    field.select();
  }, []);

  // The title field takes the shared title only when it differs, keeping its selection. A
  // rename asked for before the title had come selects it once it comes.
  const renameWaits = useRef(false);
  useEffect(() => {
    const field = titleRef.current;
    if (!field) return;
    takeTitle(field, live.title);
    if (renameWaits.current && live.title !== '') {
      renameWaits.current = false;
      // The rename asked for it: a menu that closed meanwhile may have taken the focus.
      field.focus();
      field.select();
    }
  }, [live.title]);

  // The editor: made once the sheet is ready, kept until readiness, the document or the
  // evaluator (made again only when the user's name changes) change.
  const userName = user?.name ?? null;
  const { sheet: session, doc, ready } = live;
  const getOptions = options.get;
  useEffect(() => {
    const host = hostRef.current;
    if (!ready || !session || !doc || !host) return;
    const resolver: NameResolver = (word) =>
      resolvePerson(word, latestProps.current.user, latestProps.current.item?.members);
    const evaluator = createSheetEvaluator(getOptions, setLatest, () => resolver);
    const now = latestProps.current;
    const made = createSheetEditor({
      parent: host,
      doc,
      awareness: session.awareness,
      evaluate: (lines) => evaluator.evaluate(lines),
      placeholder: sheetPlaceholder,
      readOnly: now.readOnly,
      look: { currentLine: now.look.currentLine, lineNumbers: now.look.lineNumbers },
      onLayout: () => layoutSubscribers.current.forEach((subscriber) => subscriber()),
      extensions: [nameCompletion(), toTitleKeys(focusTitleEnd)],
    });
    const body = sheetBody(doc);
    const onBody = (): void => setEmpty(body.length === 0);
    onBody();
    body.observe(onBody);
    setEditor(made);

    // The focus steps of the page, once: the editor's, then first's and rename's.
    const steps = focusSteps.current;
    if (!steps.editor) {
      steps.editor = true;
      if (now.first || body.length > 0) made.view.focus();
    }
    if (now.first && !steps.first) {
      steps.first = true;
      titleRef.current?.focus();
    }
    if (now.rename && !steps.rename) {
      steps.rename = true;
      selectTitle();
      renameWaits.current = titleRef.current?.value === '';
      now.onRenameStarted();
    }
    return () => {
      body.unobserve(onBody);
      setEditor(null);
      made.destroy();
      evaluator.release();
    };
  }, [ready, session, doc, userName, getOptions, focusTitleEnd, selectTitle]);

  useEffect(() => editor?.setReadOnly(readOnly), [editor, readOnly]);
  useEffect(() => editor?.refresh(), [editor, options.version]);
  const members = item?.members;
  useEffect(() => {
    if (editor && ready) editor.setPeople(personColors(members, user));
  }, [editor, ready, members, user]);
  const { currentLine, lineNumbers } = look;
  useEffect(() => editor?.setLook({ currentLine, lineNumbers }), [editor, currentLine, lineNumbers]);

  // Answers and carets follow the sheet's scrolling.
  useEffect(() => {
    const section = sectionRef.current;
    if (!section || !editor) return;
    const measure = (): void => editor.view.requestMeasure();
    section.addEventListener('scroll', measure, { passive: true });
    return () => section.removeEventListener('scroll', measure);
  }, [editor]);

  const answers = useMemo(() => latest?.lines.map((line) => line.answer?.text ?? null) ?? [], [latest]);
  const subscribe = useCallback((subscriber: () => void) => {
    layoutSubscribers.current.add(subscriber);
    return () => void layoutSubscribers.current.delete(subscriber);
  }, []);

  // The first answer of a user whose record is here marks them as activated.
  const activated = useRef(false);
  const userId = user?.id;
  const answered = answers.some((answer) => answer !== null);
  useEffect(() => {
    if (activated.current || !answered || !userId) return;
    activated.current = true;
    trackActivated(userId);
  }, [answered, userId]);

  // The owner's sheet takes the list's currency when its document has none.
  const listCurrency = item?.currency ?? null;
  const owner = item !== undefined && userId !== undefined && item.ownerId === userId;
  useEffect(() => {
    if (ready && doc && owner && listCurrency && readCurrency(doc) === null) writeCurrency(doc, listCurrency);
  }, [ready, doc, owner, listCurrency]);
  useListInStep(sheetId, live);

  const onTitleInput = (field: HTMLInputElement): void => {
    if (!doc) return;
    writeTitle(doc, field.value);
    // What the document keeps (at most 200 units), also when nothing was written.
    takeTitle(field, readTitle(doc));
  };

  useSheetShortcuts(item, doc, selectTitle);

  // "Offline" stays from the room's going offline until it connects again, through its tries.
  const [offline, setOffline] = useState(false);
  if (live.status === 'offline' && !offline) setOffline(true);
  if (live.status === 'connected' && offline) setOffline(false);

  // The drawer belongs to narrow windows only: a wider window resets its flag.
  if (drawer && !drawerWindow) setDrawer(false);

  const writers = !readOnly && session && doc;
  const details = (width: number | null) =>
    item && (
      <DetailsPanel
        width={width}
        edge={width === null ? null : panel.edge}
        sheet={item}
        result={latest}
        present={live.present}
        currency={options.get().currency}
        customRates={customRates ?? {}}
        sheetUnits={live.units}
        myUnits={me?.preference?.units ?? 'metric'}
        onCurrency={writers ? (code) => writeCurrency(doc, code) : null}
        onRate={writers ? (from, to, value) => writeRate(doc, from, to, value) : null}
        onUnits={writers ? (units) => writeUnits(doc, units) : null}
      />
    );
  const firstTag = item?.tagIds[0];
  const shownTitle = displayTitle(live.ready ? live.title : item?.title, item?.createdAt);

  return (
    <div className="flex h-full min-h-0 flex-col">
      <PageHeader>
        <Breadcrumb
          tag={firstTag ? (tagName(tags, firstTag) ?? null) : null}
          title={shownTitle}
          extra={history ? 'Version history' : null}
        />
        <HeaderSpacer />
        {history ? (
          <VersionHeaderButtons sheetId={sheetId} version={versionShown} onDone={onCloseHistory} />
        ) : (
          <>
            {offline && (
              <Tooltip content={`Edits are saved on this ${deviceWord} and sent when it’s back`} side="bottom">
                <span className="text-xs text-tertiary">Offline</span>
              </Tooltip>
            )}
            <PeopleHere present={live.present} />
            {item && <SharePopover sheet={item} present={live.present} doc={doc} result={latest} />}
            {item && <SheetMenu sheet={item} doc={doc} onRename={selectTitle} trigger={<SheetMoreButton />} />}
            {drawerWindow ? (
              <Tooltip content="Show the details" side="bottom">
                <Button
                  variant="ghost"
                  className="size-7 text-muted-foreground hover:text-foreground"
                  aria-label="Show the details"
                  onClick={() => setDrawer(true)}
                >
                  <PanelRightIcon className="size-4" />
                </Button>
              </Tooltip>
            ) : (
              <DetailsToggle open={panel.open} onToggle={panel.toggle} />
            )}
          </>
        )}
      </PageHeader>
      <div className="flex min-h-0 flex-1">
        {versionShown && <VersionView version={versionShown} />}
        {/* Kept while a version shows in its place: the live sheet stays open underneath. */}
        <section
          ref={sectionRef}
          aria-label="Sheet"
          hidden={versionShown !== null}
          className={cn(
            'flex min-w-0 flex-1 flex-col overflow-y-auto pt-8',
            history && 'pointer-events-none opacity-60',
            versionShown && 'hidden',
          )}
        >
          {look.minimap && <Minimap view={editor?.view ?? null} answers={answers} subscribe={subscribe} />}
          <input
            ref={titleRef}
            aria-label="Title"
            defaultValue=""
            placeholder={untitledTitle(item?.createdAt)}
            readOnly={readOnly || !doc}
            onInput={(event) => onTitleInput(event.currentTarget)}
            onKeyDown={(event) => {
              if ((event.key === 'Enter' || event.key === 'ArrowDown') && editor) {
                event.preventDefault();
                editor.view.focus();
              }
            }}
            className={cn(
              'mb-[18px] shrink-0 bg-transparent text-[26px] font-semibold tracking-[-0.02em] outline-none placeholder:text-faint',
              narrow ? 'mx-6' : 'mx-12',
            )}
          />
          {empty && !readOnly && item && (
            <div className={cn('-mt-3 mb-2 shrink-0', narrow ? 'mx-5' : 'mx-11')}>
              <EmptySheetTagButton sheetId={sheetId} tagIds={item.tagIds} />
            </div>
          )}
          <div
            ref={hostRef}
            data-slot="sheet-editor"
            className={cn('min-h-[200px] flex-1', look.minimap && 'mr-16')}
            style={narrow ? narrowEditor : undefined}
          />
        </section>
        {history ? (
          <VersionHistoryPanel sheetId={sheetId} onSelect={setShownVersion} />
        ) : (
          panel.open && !drawerWindow && details(narrow ? Math.min(panel.width, 240) : panel.width)
        )}
      </div>
      {drawerWindow && (
        <DetailsDrawer open={drawer && !history} onClose={() => setDrawer(false)}>
          {details(null)}
        </DetailsDrawer>
      )}
    </div>
  );
}
