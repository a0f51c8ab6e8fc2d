import { describe, expect, it } from 'vitest';
import { clickRule, doubleClickRule, toggleSheet, type ClickOutcome, type SheetSelection } from './selection.ts';

// The visible order: a folded group's sheets are not in it.
const order = ['a', 'b', 'c', 'd', 'e'];
const selection = (selected: string[], anchor: string | null = null): SheetSelection => ({
  selected: new Set(selected),
  anchor,
});
const plain = { shift: false, mod: false };
const shift = { shift: true, mod: false };
const mod = { shift: false, mod: true };

/** "open x", or the selection in visible order with its anchor. */
function read(outcome: ClickOutcome): string {
  if (outcome.kind === 'open') return `open ${outcome.id}`;
  if (outcome.kind === 'none') return 'nothing';
  const picked = [...outcome.selection.selected].sort().join(',');
  return `select [${picked}] anchor ${outcome.selection.anchor}`;
}

describe('the click rule', () => {
  it.each([
    ['a plain click with nothing selected opens', selection([]), 'c', plain, 'open c'],
    ['a plain click with one selected adds', selection(['a'], 'a'), 'c', plain, 'select [a,c] anchor c'],
    ['a plain click on a selected sheet removes it', selection(['a', 'c'], 'a'), 'c', plain, 'select [a] anchor c'],
    ['a Mod-click with nothing selected toggles', selection([]), 'b', mod, 'select [b] anchor b'],
    ['Shift adds the range from the anchor', selection(['b'], 'b'), 'd', shift, 'select [b,c,d] anchor b'],
    [
      'Shift adds the range backwards, removing nothing',
      selection(['d', 'e'], 'd'),
      'b',
      shift,
      'select [b,c,d,e] anchor d',
    ],
    [
      'Shift with the anchor toggled out still spans from it',
      selection(['e'], 'b'),
      'c',
      shift,
      'select [b,c,e] anchor b',
    ],
    ['Shift without an anchor is a plain click', selection([]), 'c', shift, 'open c'],
    [
      'Shift with an anchor no longer visible is a plain click',
      selection(['x'], 'x'),
      'c',
      shift,
      'select [c,x] anchor c',
    ],
    [
      'Shift+Mod with an anchor adds the range',
      selection(['a'], 'a'),
      'c',
      { shift: true, mod: true },
      'select [a,b,c] anchor a',
    ],
  ])('%s', (_what, current, id, keys, outcome) => {
    expect(read(clickRule(current, order, id, keys))).toBe(outcome);
  });

  it('opens on a double click only while a selection exists', () => {
    expect(read(doubleClickRule(selection(['a', 'c'], 'c'), 'c'))).toBe('open c');
    expect(read(doubleClickRule(selection([]), 'c'))).toBe('nothing');
  });

  it('makes a checkbox toggle its sheet and the anchor, leaving the old selection alone', () => {
    const before = selection(['a'], 'a');
    expect(read({ kind: 'select', selection: toggleSheet(before, 'b') })).toBe('select [a,b] anchor b');
    expect(read({ kind: 'select', selection: toggleSheet(before, 'a') })).toBe('select [] anchor a');
    expect([...before.selected]).toEqual(['a']);
  });
});
