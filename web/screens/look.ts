// The window's look: an appearance and one of twenty themes. Applying it writes one style
// sheet of colour custom properties (a light block and a dark block), switches the class
// "dark" and the colour scheme of the document and, in a translucent window, the window's
// own theme. A theme is either the built-in Warm palettes or palettes derived from a seed
// colour through the Material colour system (HCT, tonal palettes, the tonal-spot scheme).
// Also here: the six person colours and the two shadows of each appearance.
import { argbFromHex, Hct, hexFromArgb, SchemeTonalSpot, type TonalPalette } from '@material/material-color-utilities';
import type { Appearance } from '../engine/types.ts';
import { platform } from '../platform/holder.ts';

export type { Appearance };

/** The look kept on the device, so a window paints in the right colours before the user's record arrives. */
export interface Look {
  readonly appearance: Appearance;
  /** A theme id; null for Warm. */
  readonly theme: string | null;
}

export interface ThemeEntry {
  readonly id: string;
  /** As the theme picker shows it. */
  readonly name: string;
  /** "#" and six hexadecimal digits; null for the built-in palettes. */
  readonly seed: string | null;
}

/** The colour roles of a theme in one appearance, each "#" and six lower-case hexadecimal digits. */
export interface Palette {
  readonly page: string;
  readonly card: string;
  /** The sidebar's and the window's colour. */
  readonly chrome: string;
  /** Filled controls and muted areas. */
  readonly fill: string;
  readonly hover: string;
  readonly selected: string;
  readonly border: string;
  readonly inputBorder: string;
  readonly text: string;
  readonly secondary: string;
  readonly tertiary: string;
  readonly faint: string;
  readonly accent: string;
  readonly accentStrong: string;
  readonly accentForeground: string;
  readonly destructive: string;
  /** Debts and warnings. */
  readonly owes: string;
  /** Credits and good states. */
  readonly receives: string;
  /** Backgrounds of added and removed lines in version history. */
  readonly added: string;
  readonly removed: string;
}

export interface Pill {
  readonly background: string;
  readonly text: string;
}

export interface PersonColour {
  readonly name: string;
  readonly solid: string;
  readonly pill: { readonly light: Pill; readonly dark: Pill };
}

export interface Shadows {
  readonly card: string;
  readonly menu: string;
}

/** An appearance as drawn: "system" resolves to one of these. */
export type Shade = 'light' | 'dark';

const lookKey = 'vorlin.look';
const tokensId = 'vorlin-tokens';
const darkQuery = '(prefers-color-scheme: dark)';

export const themeList: readonly ThemeEntry[] = Object.freeze(
  (
    [
      ['warm', 'Warm', null],
      ['red', 'Red', '#f44336'],
      ['pink', 'Pink', '#e91e63'],
      ['purple', 'Purple', '#9c27b0'],
      ['deep-purple', 'Deep purple', '#673ab7'],
      ['indigo', 'Indigo', '#3f51b5'],
      ['blue', 'Blue', '#2196f3'],
      ['light-blue', 'Light blue', '#03a9f4'],
      ['cyan', 'Cyan', '#00bcd4'],
      ['teal', 'Teal', '#009688'],
      ['green', 'Green', '#4caf50'],
      ['light-green', 'Light green', '#8bc34a'],
      ['lime', 'Lime', '#cddc39'],
      ['yellow', 'Yellow', '#ffeb3b'],
      ['amber', 'Amber', '#ffc107'],
      ['orange', 'Orange', '#ff9800'],
      ['deep-orange', 'Deep orange', '#ff5722'],
      ['brown', 'Brown', '#795548'],
      ['grey', 'Grey', '#9e9e9e'],
      ['blue-grey', 'Blue grey', '#607d8b'],
    ] as const
  ).map(([id, name, seed]) => Object.freeze({ id, name, seed })),
);

/** The entry with that id; an unknown id or null gives Warm. */
export function themeById(id: string | null | undefined): ThemeEntry {
  return themeList.find((entry) => entry.id === id) ?? themeList[0]!;
}

export const lightPalette: Palette = Object.freeze({
  page: '#fcfcfb',
  card: '#fcfcfb',
  chrome: '#f2f1ec',
  fill: '#f2f1ec',
  hover: '#ebe9e2',
  selected: '#e6e4dc',
  border: '#e1e0d9',
  inputBorder: '#d8d6cd',
  text: '#0b0b0b',
  secondary: '#52514e',
  tertiary: '#73726d',
  faint: '#a3a29c',
  accent: '#2a78d6',
  accentStrong: '#1f5fad',
  accentForeground: '#ffffff',
  destructive: '#d03b3b',
  owes: '#a3520f',
  receives: '#1e7a48',
  added: '#e3f2ea',
  removed: '#fbe9e9',
});

export const darkPalette: Palette = Object.freeze({
  page: '#161615',
  card: '#1a1a19',
  chrome: '#0d0d0d',
  fill: '#222220',
  hover: '#262624',
  selected: '#262624',
  border: '#2c2c2a',
  inputBorder: '#383835',
  text: '#ffffff',
  secondary: '#c3c2b7',
  tertiary: '#9c9b94',
  faint: '#6b6a65',
  accent: '#3987e5',
  accentStrong: '#5598e7',
  accentForeground: '#ffffff',
  destructive: '#e05252',
  owes: '#f0a35e',
  receives: '#5bc48a',
  added: '#16301f',
  removed: '#3a1d1d',
});

/** Indexed by a person's avatar colour number (see `personPaletteAt`). */
export const personPalette: readonly PersonColour[] = Object.freeze(
  (
    [
      ['blue', '#2a78d6', '#e4eefa', '#1d4f8c', '#1a2b40', '#9cc3f2'],
      ['orange', '#c26a1e', '#fbebdd', '#8a4510', '#3a2614', '#f0b47e'],
      ['green', '#2f8a5f', '#e3f2ea', '#1f6b45', '#16301f', '#8bd3ad'],
      ['purple', '#7a55c4', '#eee8f9', '#5b3ba3', '#2a2140', '#c3adf0'],
      ['pink', '#b84a6b', '#f8e6ec', '#8c3450', '#3a1b25', '#eba4ba'],
      ['teal', '#2c8c9e', '#e2f2f5', '#1e6573', '#14302f', '#8fd2de'],
    ] as const
  ).map(([name, solid, lightBackground, lightText, darkBackground, darkText]) =>
    Object.freeze({
      name,
      solid,
      pill: Object.freeze({
        light: Object.freeze({ background: lightBackground, text: lightText }),
        dark: Object.freeze({ background: darkBackground, text: darkText }),
      }),
    }),
  ),
);

/** The person colour of an avatar colour number: its whole part, wrapped into 0..5 (−1 is teal). */
export function personPaletteAt(colour: number): PersonColour {
  const whole = Math.trunc(colour);
  const index = Number.isFinite(whole) ? ((whole % 6) + 6) % 6 : 0;
  return personPalette[index]!;
}

export const shadows: Readonly<Record<Shade, Shadows>> = Object.freeze({
  light: Object.freeze({
    card: '0 0 0 1px rgb(0 0 0 / 0.06), 0 1px 2px rgb(0 0 0 / 0.04), 0 1px 1px rgb(0 0 0 / 0.02)',
    menu: '0 0 0 1px rgb(0 0 0 / 0.06), 0 12px 32px rgb(0 0 0 / 0.12)',
  }),
  dark: Object.freeze({
    card: '0 0 0 1px rgb(255 255 255 / 0.06), inset 0 1px 0 rgb(255 255 255 / 0.03)',
    menu: '0 0 0 1px rgb(255 255 255 / 0.08), 0 12px 32px rgb(0 0 0 / 0.5)',
  }),
});

// ---------------------------------------------------------------- seeded palettes

type Tones = Readonly<Record<Shade, number>>;
type SchemePalette = 'neutral' | 'neutralVariant' | 'primary';

// Which tonal palette of the scheme, and which tone in each appearance, gives each derived role.
const derivedRoles: readonly (readonly [keyof Palette, SchemePalette, Tones])[] = [
  ['page', 'neutral', { light: 99, dark: 7 }],
  ['card', 'neutral', { light: 99, dark: 9 }],
  ['chrome', 'neutral', { light: 95, dark: 4 }],
  ['fill', 'neutral', { light: 95, dark: 13 }],
  ['hover', 'neutral', { light: 92, dark: 15 }],
  ['selected', 'neutral', { light: 90, dark: 15 }],
  ['border', 'neutralVariant', { light: 89, dark: 17 }],
  ['inputBorder', 'neutralVariant', { light: 85, dark: 23 }],
  ['text', 'neutral', { light: 4, dark: 100 }],
  ['secondary', 'neutralVariant', { light: 35, dark: 78 }],
  ['tertiary', 'neutralVariant', { light: 48, dark: 63 }],
  ['faint', 'neutralVariant', { light: 66, dark: 43 }],
  ['accent', 'primary', { light: 40, dark: 60 }],
  ['accentStrong', 'primary', { light: 30, dark: 70 }],
];

/** Derived palettes of this window, keyed "id:appearance" (such as "blue:dark"), kept for its life. */
export const paletteCache = new Map<string, Palette>();

function derivePalette(seed: string, shade: Shade): Palette {
  const scheme = new SchemeTonalSpot(Hct.fromInt(argbFromHex(seed)), shade === 'dark', 0);
  const palettes: Record<SchemePalette, TonalPalette> = {
    neutral: scheme.neutralPalette,
    neutralVariant: scheme.neutralVariantPalette,
    primary: scheme.primaryPalette,
  };
  const palette = {} as Record<keyof Palette, string>;
  for (const [role, from, tones] of derivedRoles) palette[role] = hexFromArgb(palettes[from].tone(tones[shade]));
  // The colours that carry meaning (money owed, added lines, danger) stay those of Warm.
  const warm = shade === 'dark' ? darkPalette : lightPalette;
  palette.accentForeground = '#ffffff';
  for (const role of ['destructive', 'owes', 'receives', 'added', 'removed'] as const) palette[role] = warm[role];
  return Object.freeze(palette);
}

/** The palette of a theme in one appearance; derived ones are made once per window. */
export function themePalette(themeId: string | null | undefined, shade: Shade): Palette {
  const entry = themeById(themeId);
  if (entry.seed === null) return shade === 'dark' ? darkPalette : lightPalette;
  const key = `${entry.id}:${shade}`;
  let palette = paletteCache.get(key);
  if (!palette) {
    palette = derivePalette(entry.seed, shade);
    paletteCache.set(key, palette);
  }
  return palette;
}

// ---------------------------------------------------------------- the style sheet

export type Token = readonly [property: string, value: string];

/** The ordered custom properties of a theme in one appearance: 35 roles and shadows, then 18 person colours. */
export function themeTokens(shade: Shade, themeId: string | null | undefined): readonly Token[] {
  const p = themePalette(themeId, shade);
  const primary = p.accent;
  const tokens: Token[] = [
    ['--background', p.page],
    ['--foreground', p.text],
    ['--card', p.card],
    ['--card-foreground', p.text],
    ['--popover', p.card],
    ['--popover-foreground', p.text],
    ['--primary', primary],
    ['--primary-foreground', p.accentForeground],
    ['--secondary', p.fill],
    ['--secondary-foreground', p.text],
    ['--muted', p.fill],
    ['--muted-foreground', p.secondary],
    ['--accent', p.hover],
    ['--accent-foreground', p.text],
    ['--destructive', p.destructive],
    ['--border', p.border],
    ['--input', p.inputBorder],
    ['--ring', primary],
    ['--sidebar', p.chrome],
    ['--sidebar-foreground', p.secondary],
    ['--sidebar-primary', primary],
    ['--sidebar-primary-foreground', p.accentForeground],
    ['--sidebar-accent', p.selected],
    ['--sidebar-accent-foreground', p.text],
    ['--sidebar-border', p.border],
    ['--sidebar-ring', primary],
    ['--card-shadow', shadows[shade].card],
    ['--menu-shadow', shadows[shade].menu],
    ['--selected', p.selected],
    ['--tertiary', p.tertiary],
    ['--faint', p.faint],
    ['--owes', p.owes],
    ['--receives', p.receives],
    ['--added', p.added],
    ['--removed', p.removed],
  ];
  personPalette.forEach((person, n) => {
    tokens.push(
      [`--person-${n}`, person.solid],
      [`--person-${n}-pill`, person.pill[shade].background],
      [`--person-${n}-pill-text`, person.pill[shade].text],
    );
  });
  return tokens;
}

function block(selector: string, tokens: readonly Token[]): string {
  return `${selector} {\n${tokens.map(([property, value]) => `  ${property}: ${value};`).join('\n')}\n}`;
}

/** The generated style sheet of a theme: the light block under ":root", the dark one under ".dark". */
export function themeStyleSheet(themeId: string | null | undefined): string {
  return `${block(':root', themeTokens('light', themeId))}\n${block('.dark', themeTokens('dark', themeId))}\n`;
}

// ---------------------------------------------------------------- the window's look

const defaultLook: Look = Object.freeze({ appearance: 'system', theme: null });

function isAppearance(value: unknown): value is Appearance {
  return value === 'system' || value === 'light' || value === 'dark';
}

/** The look stored on this device; anything unreadable gives {"system", null}. */
export function readLook(): Look {
  let stored: unknown;
  try {
    const text = localStorage.getItem(lookKey);
    stored = text === null ? null : JSON.parse(text);
  } catch {
    return defaultLook;
  }
  if (typeof stored !== 'object' || stored === null) return defaultLook;
  const { appearance, theme } = stored as { appearance?: unknown; theme?: unknown };
  if (!isAppearance(appearance)) return defaultLook;
  return Object.freeze({ appearance, theme: typeof theme === 'string' ? theme : null });
}

let current: Look = readLook();
const listeners = new Set<() => void>();

/** The current look of this window: read once at load, replaced by every `applyLook`. */
export const LookStore = {
  get(): Look {
    return current;
  },
  /** The listener runs after every `applyLook`, once the document shows the look. */
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  },
};

// The system's colour scheme: one query for the window's life.
const systemScheme: MediaQueryList | null = typeof matchMedia === 'function' ? matchMedia(darkQuery) : null;

function systemPrefersDark(): boolean {
  return systemScheme?.matches ?? false;
}

/** What `applyLook` needs of the page's Platform. */
interface LookPlatform {
  setWindowTheme(appearance: Appearance): Promise<void> | void;
}

function setWindowTheme(appearance: Appearance): void {
  try {
    Promise.resolve(platform<LookPlatform>().setWindowTheme(appearance)).catch(() => {});
  } catch {
    // The window keeps its theme; the page's colours are already right.
  }
}

/** Applies and stores a look; a missing argument keeps that field's current value. */
export function applyLook(appearance: Appearance = current.appearance, theme: string | null = current.theme): void {
  current = Object.freeze({ appearance, theme });
  try {
    localStorage.setItem(lookKey, JSON.stringify(current));
  } catch {
    // Storage full or refused: the look still applies to this window.
  }

  let style = document.getElementById(tokensId);
  if (!style) {
    style = document.createElement('style');
    style.id = tokensId;
    document.head.insertBefore(style, document.head.firstChild);
  }
  style.textContent = themeStyleSheet(theme);

  const dark = appearance === 'dark' || (appearance === 'system' && systemPrefersDark());
  const root = document.documentElement;
  root.classList.toggle('dark', dark);
  root.style.colorScheme = dark ? 'dark' : 'light';

  if (root.classList.contains('glass')) setWindowTheme(appearance);

  for (const listener of [...listeners]) listener();
}

/** Whether the document shows the dark appearance now. */
export function isDark(): boolean {
  return document.documentElement.classList.contains('dark');
}

// From the window's load on, a change of the system's scheme re-applies the current look.
systemScheme?.addEventListener('change', () => applyLook());
