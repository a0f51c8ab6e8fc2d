// Every keyboard shortcut of the interface, in one table keyed by id. A screen listens to
// key-down events on the window while it is mounted and asks `matchesShortcut`; menus,
// buttons and tooltips show the same shortcut through `shortcutLabel`. Every shortcut needs
// the Mod key: Command on a Mac, Control elsewhere.

export interface ShortcutSpec {
  /** Compared with the event's key value without regard to case ("k", ",", "Enter"). */
  readonly key?: string;
  /** Compared exactly with the event's physical key code ("KeyH", "Digit0"); wins over key. */
  readonly code?: string;
  /** Each flag is checked only when given. */
  readonly shift?: boolean;
  readonly alt?: boolean;
  /** Checked on a Mac only: elsewhere Control is the Mod key itself. */
  readonly control?: boolean;
  /** The entry used instead where the device is not a Mac. */
  readonly other?: ShortcutSpec;
}

export const shortcuts = {
  search: { key: 'k' },
  newSheet: { key: 'n' },
  settings: { key: ',' },
  refreshRates: { key: 'r', shift: false },
  openInNewWindow: { key: 'Enter' },
  selectAll: { key: 'a', shift: false, alt: false },
  lock: { key: 'l', shift: false, alt: false },
  duplicate: { key: 'd', shift: false },
  history: { code: 'KeyH', alt: true },
  copyAsText: { key: 'c', shift: true },
  trash: { key: 'Backspace' },
  print: { key: 'p', shift: false, alt: false },
  sidebar: { code: 'KeyS', control: true, shift: false, alt: false, other: { code: 'KeyS', shift: true, alt: false } },
  details: { code: 'Digit0', alt: true },
} as const satisfies Record<string, ShortcutSpec>;

export type ShortcutId = keyof typeof shortcuts;

/** What a shortcut test reads of a key-down event. */
export type ShortcutEvent = Pick<KeyboardEvent, 'key' | 'code' | 'metaKey' | 'ctrlKey' | 'shiftKey' | 'altKey'>;

/** The Mac glyphs of named keys. */
export const keyGlyphs: Readonly<Record<string, string>> = { Backspace: '⌫', Enter: '↵' };

function macPlatform(platformText: string | undefined): boolean {
  return /^(Mac|iPhone|iPad|iPod)/.test(platformText ?? '');
}

/** Whether this device is a Mac, decided once when the interface loads. */
export const isMac: boolean = macPlatform((globalThis as { navigator?: { platform?: string } }).navigator?.platform);

/** What the Mod test reads: key and pointer events alike carry it. */
export type ModKeyEvent = Pick<ShortcutEvent, 'metaKey' | 'ctrlKey'>;

function modKey(event: ModKeyEvent, mac: boolean): boolean {
  return mac ? event.metaKey : event.ctrlKey;
}

/** Whether the event holds the Mod key: Command on a Mac, Control elsewhere. */
export function hasModKey(event: ModKeyEvent): boolean {
  return modKey(event, isMac);
}

/** The table's entry of an id, or its other entry where the device is not a Mac. */
export function shortcutVariant(id: ShortcutId, mac: boolean): ShortcutSpec {
  const entry: ShortcutSpec = shortcuts[id];
  return !mac && entry.other ? entry.other : entry;
}

/** The entry that applies on this device. */
export function activeShortcut(id: ShortcutId): ShortcutSpec {
  return shortcutVariant(id, isMac);
}

function matches(event: ShortcutEvent, id: ShortcutId, mac: boolean): boolean {
  const e = shortcutVariant(id, mac);
  if (!modKey(event, mac)) return false;
  if (e.code !== undefined) {
    if (event.code !== e.code) return false;
  } else if (event.key.toLowerCase() !== (e.key ?? '').toLowerCase()) {
    return false;
  }
  if (e.shift !== undefined && event.shiftKey !== e.shift) return false;
  if (e.alt !== undefined && event.altKey !== e.alt) return false;
  if (mac && e.control !== undefined && event.ctrlKey !== e.control) return false;
  return true;
}

/** Whether a key-down event is the shortcut of an id on this device. */
export function matchesShortcut(event: ShortcutEvent, id: ShortcutId): boolean {
  return matches(event, id, isMac);
}

/** The text of one entry: glyphs on a Mac ("⌥⌘H"), words elsewhere ("Ctrl+Alt+H"). */
export function formatShortcut(entry: ShortcutSpec, mac: boolean, spaced: boolean): string {
  const keyText = entry.code?.replace(/^(Key|Digit)/, '') ?? entry.key ?? '';
  if (mac) {
    const mods = (entry.control ? '⌃' : '') + (entry.alt ? '⌥' : '') + (entry.shift ? '⇧' : '') + '⌘';
    return mods + (spaced ? ' ' : '') + (keyGlyphs[keyText] ?? keyText.toUpperCase());
  }
  const words = ['Ctrl'];
  if (entry.alt) words.push('Alt');
  if (entry.shift) words.push('Shift');
  if (keyText) words.push([...keyText].length === 1 ? keyText.toUpperCase() : keyText);
  return words.join(spaced ? ' + ' : '+');
}

/** The text that shows an id's shortcut on this device. */
export function shortcutLabel(id: ShortcutId, spaced = false): string {
  return formatShortcut(activeShortcut(id), isMac, spaced);
}

/** Test-only internals: the device-dependent functions with the Mac flag given. */
export const __test = {
  macPlatform,
  matchesShortcut: matches,
  shortcutLabel(id: ShortcutId, mac: boolean, spaced = false): string {
    return formatShortcut(shortcutVariant(id, mac), mac, spaced);
  },
};
