import { describe, expect, it, vi } from 'vitest';
import { sheet } from '../testing/sheets.ts';
import {
  currentSheetId,
  needleOf,
  paletteCommandRows,
  paletteCommands,
  paletteSheets,
  paletteTags,
  type PaletteContext,
} from './commands.ts';

function context(fields: Partial<PaletteContext> = {}): PaletteContext {
  return {
    current: undefined,
    isUnlocked: () => false,
    dark: false,
    newSheet: vi.fn(),
    lock: vi.fn(),
    refreshRates: vi.fn(),
    go: vi.fn(),
    switchLook: vi.fn(),
    ...fields,
  };
}

const labels = (ctx: PaletteContext) => paletteCommands(ctx).map((command) => command.label);

describe('paletteCommands', () => {
  it.each([
    ['no sheet page', undefined, false, null],
    ['a sheet without a lock', sheet('a'), false, 'Lock this sheet'],
    ['a locked sheet unlocked here', sheet('a', { locked: true }), true, 'Remove this sheet’s lock'],
    ['a locked sheet showing its locked page', sheet('a', { locked: true }), false, null],
  ])('the lock command on %s', (_what, current, unlocked, lock) => {
    const all = labels(context({ current, isUnlocked: (id) => unlocked && id === 'a' }));
    expect(all).toEqual([
      'New sheet',
      ...(lock ? [lock] : []),
      'Refresh rates',
      'Tags',
      'Trash',
      'Settings',
      'Switch to dark',
    ]);
  });

  it('locks and unlocks the current sheet, with the chips of the table', () => {
    const lock = vi.fn();
    const [, locking] = paletteCommands(context({ current: sheet('a'), lock }));
    const [, unlocking] = paletteCommands(
      context({ current: sheet('b', { locked: true }), isUnlocked: () => true, lock }),
    );
    locking!.run();
    unlocking!.run();
    expect(lock.mock.calls).toEqual([
      ['a', true],
      ['b', false],
    ]);
    expect(paletteCommands(context({ current: sheet('a') })).map((command) => command.chip ?? null)).toEqual([
      'C',
      'Ctrl + L',
      'Ctrl + R',
      null,
      null,
      'Ctrl + ,',
      null,
    ]);
  });

  it('switches to the other appearance', () => {
    const switchLook = vi.fn();
    paletteCommands(context({ dark: true, switchLook }))
      .at(-1)!
      .run();
    paletteCommands(context({ dark: false, switchLook }))
      .at(-1)!
      .run();
    expect(labels(context({ dark: true })).at(-1)).toBe('Switch to light');
    expect(switchLook.mock.calls).toEqual([['light'], ['dark']]);
  });
});

describe('the rows a query finds', () => {
  const sheets = Array.from({ length: 10 }, (_, i) =>
    sheet(`s${i}`, { title: i === 9 ? '' : `Rent ${i}`, createdAt: Date.UTC(2024, 0, 5, 14, 5) }),
  );

  it('an empty query, or one of spaces, gives the first five sheets, no tags and every command', () => {
    for (const query of ['', '   ']) {
      const needle = needleOf(query);
      expect(paletteSheets(sheets, needle).map((s) => s.id)).toEqual(['s0', 's1', 's2', 's3', 's4']);
      expect(paletteTags([{ id: 't', name: 'rent', position: 0 }], needle)).toEqual([]);
      expect(paletteCommandRows(paletteCommands(context()), needle)).toHaveLength(6);
    }
  });

  it('finds sheets by their shown title, untitled ones by the untitled text, at most eight', () => {
    expect(paletteSheets(sheets, needleOf(' RENT '))).toHaveLength(8);
    expect(paletteSheets(sheets, needleOf('untitled on jan 5')).map((s) => s.id)).toEqual(['s9']);
  });

  it('finds every tag whose name holds the text', () => {
    const tags = ['Travel', 'Gravel', 'Food'].map((name, position) => ({ id: name, name, position }));
    expect(paletteTags(tags, needleOf('RAV')).map((tag) => tag.id)).toEqual(['Travel', 'Gravel']);
  });

  it.each([
    ['without a lock command', undefined, ['New sheet', 'Refresh rates', 'Tags']],
    ['with one', sheet('a'), ['New sheet', 'Lock this sheet', 'Refresh rates']],
  ])('a query no command holds falls back to the first three, %s', (_what, current, fallback) => {
    const commands = paletteCommands(context({ current }));
    expect(paletteCommandRows(commands, 'zzz').map((command) => command.label)).toEqual(fallback);
    expect(paletteCommandRows(commands, 'tra').map((command) => command.label)).toEqual(['Trash']);
  });
});

describe('currentSheetId', () => {
  it.each([
    ['/sheets/abc', 'abc'],
    ['/sheets/abc/more', 'abc'],
    ['/sheets', undefined],
    ['/sheets/', undefined],
    ['/tags/abc', undefined],
  ])('%s → %s', (path, id) => {
    expect(currentSheetId(path)).toBe(id);
  });
});
