// The palette's commands, in order, each with its condition decided first, and what the
// palette's rows are made of: the sheets, tags and commands a query finds.
import { LockIcon, MoonIcon, PlusIcon, RefreshCwIcon, TagIcon, Trash2Icon, type LucideIcon } from 'lucide-react';
import type { SheetListItem, Tag } from '../../sync/types.ts';
import { displayTitle } from '../../ui/format.ts';
import { shortcutLabel } from '../shortcuts.ts';

export interface PaletteCommand {
  readonly label: string;
  readonly icon: LucideIcon;
  /** The key chip, when the command has a key. */
  readonly chip?: string;
  readonly run: () => void;
}

/** What the commands read and do; the palette supplies it. */
export interface PaletteContext {
  /** The sheet whose page is shown, when the sheet list holds it. */
  readonly current: SheetListItem | undefined;
  readonly isUnlocked: (sheetId: string) => boolean;
  /** Whether the document is drawn dark now. */
  readonly dark: boolean;
  readonly newSheet: () => void;
  /** Sets the sheet's lock (with the PIN guard when locking). */
  readonly lock: (sheetId: string, locked: boolean) => void;
  readonly refreshRates: () => void;
  readonly go: (path: '/tags' | '/trash') => void;
  readonly switchLook: (appearance: 'light' | 'dark') => void;
}

/** Only for a current sheet that is unlocked here when it is locked: no command removes a lock not yet opened. */
function lockCommand(ctx: PaletteContext): PaletteCommand | null {
  const sheet = ctx.current;
  if (!sheet) return null;
  const chip = shortcutLabel('lock', true);
  if (sheet.locked) {
    if (!ctx.isUnlocked(sheet.id)) return null;
    return { label: 'Remove this sheet’s lock', icon: LockIcon, chip, run: () => ctx.lock(sheet.id, false) };
  }
  return { label: 'Lock this sheet', icon: LockIcon, chip, run: () => ctx.lock(sheet.id, true) };
}

/** The commands whose conditions hold, in the palette's order. */
export function paletteCommands(ctx: PaletteContext): PaletteCommand[] {
  const lock = lockCommand(ctx);
  return [
    { label: 'New sheet', icon: PlusIcon, chip: 'C', run: ctx.newSheet },
    ...(lock ? [lock] : []),
    { label: 'Refresh rates', icon: RefreshCwIcon, chip: shortcutLabel('refreshRates', true), run: ctx.refreshRates },
    { label: 'Tags', icon: TagIcon, run: () => ctx.go('/tags') },
    { label: 'Trash', icon: Trash2Icon, run: () => ctx.go('/trash') },
    {
      label: ctx.dark ? 'Switch to light' : 'Switch to dark',
      icon: MoonIcon,
      run: () => ctx.switchLook(ctx.dark ? 'light' : 'dark'),
    },
  ];
}

/** The id after "/sheets/" in the path, up to the next "/"; none elsewhere. */
export function currentSheetId(path: string): string | undefined {
  const match = /^\/sheets\/([^/]+)/.exec(path);
  return match?.[1];
}

/** The query as the filters compare it: trimmed, lower case. */
export function needleOf(query: string): string {
  return query.trim().toLowerCase();
}

/** Without a needle the first five sheets; else those whose shown title holds it; at most eight. */
export function paletteSheets(sheets: readonly SheetListItem[], needle: string): SheetListItem[] {
  if (needle === '') return sheets.slice(0, 5);
  return sheets
    .filter((sheet) => displayTitle(sheet.title, sheet.createdAt).toLowerCase().includes(needle))
    .slice(0, 8);
}

/** Without a needle none; else every tag whose name holds it. */
export function paletteTags(tags: readonly Tag[], needle: string): Tag[] {
  if (needle === '') return [];
  return tags.filter((tag) => tag.name.toLowerCase().includes(needle));
}

/** The commands whose label holds the needle; when none does, the first three instead. */
export function paletteCommandRows(commands: readonly PaletteCommand[], needle: string): PaletteCommand[] {
  const matching = commands.filter((command) => command.label.toLowerCase().includes(needle));
  return matching.length > 0 ? matching : commands.slice(0, 3);
}
