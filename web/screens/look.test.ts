import type * as Colours from '@material/material-color-utilities';
import { describe, expect, it, vi } from 'vitest';
import {
  darkPalette,
  lightPalette,
  paletteCache,
  personPalette,
  personPaletteAt,
  shadows,
  themeById,
  themeList,
  themePalette,
  themeStyleSheet,
  themeTokens,
  type Palette,
} from './look.ts';

// Counts the derivations (each seeded palette builds one tonal-spot scheme); the colours
// themselves are the library's own.
const derived = vi.hoisted(() => ({ count: 0 }));
vi.mock('@material/material-color-utilities', async (importOriginal) => {
  const real = await importOriginal<typeof Colours>();
  class CountedScheme extends real.SchemeTonalSpot {
    constructor(...args: ConstructorParameters<typeof real.SchemeTonalSpot>) {
      super(...args);
      derived.count++;
    }
  }
  return { ...real, SchemeTonalSpot: CountedScheme };
});

const shades = ['light', 'dark'] as const;
const seeded = themeList.filter((entry) => entry.seed !== null);
const copiedRoles = ['destructive', 'owes', 'receives', 'added', 'removed'] as const;

const propertyOrder = [
  '--background',
  '--foreground',
  '--card',
  '--card-foreground',
  '--popover',
  '--popover-foreground',
  '--primary',
  '--primary-foreground',
  '--secondary',
  '--secondary-foreground',
  '--muted',
  '--muted-foreground',
  '--accent',
  '--accent-foreground',
  '--destructive',
  '--border',
  '--input',
  '--ring',
  '--sidebar',
  '--sidebar-foreground',
  '--sidebar-primary',
  '--sidebar-primary-foreground',
  '--sidebar-accent',
  '--sidebar-accent-foreground',
  '--sidebar-border',
  '--sidebar-ring',
  '--card-shadow',
  '--menu-shadow',
  '--selected',
  '--tertiary',
  '--faint',
  '--owes',
  '--receives',
  '--added',
  '--removed',
  ...[0, 1, 2, 3, 4, 5].flatMap((n) => [`--person-${n}`, `--person-${n}-pill`, `--person-${n}-pill-text`]),
];

/** The properties of one block of the sheet, in order. */
function blockProperties(sheet: string, selector: string): [string, string][] {
  const start = sheet.indexOf(`${selector} {\n`);
  const body = sheet.slice(start + selector.length + 3, sheet.indexOf('\n}', start));
  return body.split('\n').map((line) => {
    const match = /^ {2}(--[a-z0-9-]+): (.+);$/.exec(line);
    if (!match) throw new Error(`not a property line: ${JSON.stringify(line)}`);
    return [match[1]!, match[2]!];
  });
}

describe('themes', () => {
  it('lists twenty themes, Warm first and the only one without a seed', () => {
    expect(themeList).toHaveLength(20);
    expect(themeList[0]).toEqual({ id: 'warm', name: 'Warm', seed: null });
    expect(seeded).toHaveLength(19);
    expect(new Set(themeList.map((entry) => entry.id)).size).toBe(20);
    expect(themeList.find((entry) => entry.id === 'deep-purple')).toEqual({
      id: 'deep-purple',
      name: 'Deep purple',
      seed: '#673ab7',
    });
  });

  it.each([null, undefined, 'warm', 'nope', ''])('themeById(%j) is Warm', (id) => {
    expect(themeById(id)).toBe(themeList[0]);
  });

  it('gives the built-in palettes for Warm and for unknown ids, without caching them', () => {
    for (const id of [null, 'warm', 'nope']) {
      expect(themePalette(id, 'light')).toBe(lightPalette);
      expect(themePalette(id, 'dark')).toBe(darkPalette);
    }
    expect([...paletteCache.keys()].some((key) => key.startsWith('warm:'))).toBe(false);
  });
});

describe('seeded palettes', () => {
  const cases = seeded.flatMap((entry) => shades.map((shade) => [entry.id, shade] as const));

  it.each(cases)('%s %s keeps Warm’s meaning colours and writes every role as lower-case hex', (id, shade) => {
    const palette = themePalette(id, shade);
    const warm = shade === 'dark' ? darkPalette : lightPalette;
    expect(Object.keys(palette).sort()).toEqual(Object.keys(lightPalette).sort());
    for (const role of copiedRoles) expect(palette[role]).toBe(warm[role]);
    expect(palette.accentForeground).toBe('#ffffff');
    for (const value of Object.values(palette)) expect(value).toMatch(/^#[0-9a-f]{6}$/);
  });

  // Fixed by the colour library's version; a change here means the pinned version moved.
  it.each([
    ['blue', 'light', '#fdfcff', '#dce0e8', '#36618e'],
    ['blue', 'dark', '#13161a', '#262a31', '#6a94c4'],
    ['red', 'light', '#fffbff', '#f2dbd7', '#904a42'],
    ['red', 'dark', '#1c1312', '#342725', '#cc7b70'],
  ] as const)('%s %s: page %s, border %s, accent %s', (id, shade, page, border, accent) => {
    const palette: Palette = themePalette(id, shade);
    expect([palette.page, palette.border, palette.accent]).toEqual([page, border, accent]);
  });

  it('derives each seeded palette once per window, however often the themes are drawn', () => {
    paletteCache.clear();
    derived.count = 0;
    for (let round = 0; round < 2; round++) {
      for (const entry of themeList) {
        for (const shade of shades) themePalette(entry.id, shade);
        themeStyleSheet(entry.id);
      }
    }
    expect(derived.count).toBe(38);
    expect(paletteCache.size).toBe(38);
    expect(paletteCache.has('blue:dark')).toBe(true);
    expect(paletteCache.get('blue:dark')).toBe(themePalette('blue', 'dark'));
  });
});

describe('tokens and the style sheet', () => {
  it('writes Warm as the sheet begins and ends', () => {
    const sheet = themeStyleSheet('warm');
    expect(sheet.startsWith(':root {\n  --background: #fcfcfb;\n')).toBe(true);
    expect(sheet).toContain('\n.dark {\n  --background: #161615;\n');
    expect(sheet).toContain('\n  --sidebar: #0d0d0d;\n');
    expect(sheet.endsWith(';\n}\n')).toBe(true);
    expect(sheet.endsWith('\n\n')).toBe(false);
    expect(sheet.split('\n}\n.dark {\n')).toHaveLength(2);
    expect(themeStyleSheet(null)).toBe(sheet);
  });

  it.each(['warm', 'blue', 'blue-grey'])('%s: each block holds the 53 properties in order', (id) => {
    const sheet = themeStyleSheet(id);
    for (const [selector, shade] of [
      [':root', 'light'],
      ['.dark', 'dark'],
    ] as const) {
      const properties = blockProperties(sheet, selector);
      expect(properties.map(([property]) => property)).toEqual(propertyOrder);
      expect(properties).toEqual(themeTokens(shade, id).map(([property, value]) => [property, value]));
    }
    expect(sheet.split('\n')).toHaveLength(2 * (53 + 2) + 1);
  });

  it('takes each property from its role', () => {
    const tokens = new Map(themeTokens('dark', 'teal'));
    const p = themePalette('teal', 'dark');
    expect(tokens.get('--primary')).toBe(p.accent);
    expect(tokens.get('--ring')).toBe(p.accent);
    expect(tokens.get('--sidebar-ring')).toBe(p.accent);
    expect(tokens.get('--muted-foreground')).toBe(p.secondary);
    expect(tokens.get('--accent')).toBe(p.hover);
    expect(tokens.get('--sidebar-accent')).toBe(p.selected);
    expect(tokens.get('--input')).toBe(p.inputBorder);
    expect(tokens.get('--card-shadow')).toBe(shadows.dark.card);
    expect(tokens.get('--menu-shadow')).toBe(shadows.dark.menu);
    expect(tokens.get('--person-5')).toBe('#2c8c9e');
    expect(tokens.get('--person-5-pill')).toBe('#14302f');
    expect(tokens.get('--person-5-pill-text')).toBe('#8fd2de');
    expect(new Map(themeTokens('light', 'teal')).get('--person-0-pill')).toBe('#e4eefa');
  });
});

describe('person colours', () => {
  it.each([
    [0, 'blue'],
    [5, 'teal'],
    [6, 'blue'],
    [7, 'orange'],
    [-1, 'teal'],
    [-6, 'blue'],
    [-7, 'teal'],
    [2.9, 'green'],
    [-0.5, 'blue'],
    [-1.5, 'teal'],
    [NaN, 'blue'],
  ])('personPaletteAt(%d) is %s', (colour, name) => {
    expect(personPaletteAt(colour).name).toBe(name);
  });

  it('holds six colours in the avatar order', () => {
    expect(personPalette.map((person) => person.name)).toEqual(['blue', 'orange', 'green', 'purple', 'pink', 'teal']);
  });
});
