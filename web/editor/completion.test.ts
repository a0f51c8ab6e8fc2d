// Name completion's pure parts, on line views from the real engine where it matters.
import { describe, expect, it } from 'vitest';
import { loadEngineModule } from '../engine/module.ts';
import { completionBlocked, matchNames, mentionsName, namesAbove, type NameHint } from './completion.ts';
import { engineOptionsFrom } from './engineOptions.ts';
import { createSheetEvaluator } from './evaluator.ts';
import type { LineView } from './lineView.ts';

await loadEngineModule();

function views(text: string): LineView[] {
  const evaluator = createSheetEvaluator(
    () => engineOptionsFrom(null, null, null),
    () => {},
  );
  try {
    return evaluator.evaluate(text.split('\n'));
  } finally {
    evaluator.release();
  }
}

/** The offers for the last line of a sheet, typed up to its end: "from" and each name with its bold part. */
function offers(sheet: string): string | null {
  const lines = sheet.split('\n');
  const typed = lines[lines.length - 1] as string;
  const match = matchNames(typed, namesAbove(views(sheet), lines.length));
  if (!match) return null;
  const names = match.matches.map(
    ({ hint, start, end }) =>
      `${hint.name.slice(0, start)}[${hint.name.slice(start, end)}]${hint.name.slice(end)}=${hint.answer}`,
  );
  return `${match.from}: ${names.join(', ')}`;
}

describe('offers', () => {
  it.each<[string, string, string | null]>([
    ['the beginning of a name', 'flight cost = 300\nfli', '0: [fli]ght cost=300'],
    ['its second word', 'flight cost = 300\ncos', '0: flight [cos]t=300'],
    ['the name typed in full closes the list', 'flight cost = 300\nflight cost', null],
    ['in other letter case it still offers', 'flight cost = 300\nFlight Cost', '0: [flight cost]=300'],
    ['a phrase of two words', 'flight cost = 300\n2 × flight c', '4: [flight c]ost=300'],
    ['after a comment', 'rent = 5\n// re', null],
    ['inside an open quote', 'rent = 5\n"re', null],
    ['after a closed quote', 'rent = 5\n"a" re', '4: [re]nt=5'],
    ['in a #tag', 'rent = 5\n#re', null],
    ['in an @person', 'rent = 5\n@re-n', null],
    ['in a bracket after a number (a label)', 'rent = 5\n5 (re', null],
    ['in a bracket after a word', 'rent = 5\nsqrt(re', null],
    ['in a bracket at the start of a line', 'rent = 5\n(re', '1: [re]nt=5'],
    ['in a bracket after an operator', 'rent = 5\n2 * (re', '5: [re]nt=5'],
    ['after a closed label', 'rent = 5\n5 (x) + re', '8: [re]nt=5'],
    ['the nearer name first', 'rent = 1200\nrent share = 300\nre', '0: [re]nt share=300, [re]nt=1,200'],
    [
      'a name the line mentions goes last',
      'rent = 1200\nrent share = 300\nrent + re',
      '7: [re]nt share=300, [re]nt=1,200',
    ],
    [
      'names both mentioned keep their order',
      'rent = 1200\nrent share = 300\nrent   share + re',
      '15: [re]nt share=300, [re]nt=1,200',
    ],
    ['a name assigned twice is offered once, nearest', 'rent = 1\nrent = 2\nrent = 3 +\nre', '0: [re]nt=2'],
    ['with a unit', 'dist = 4 km\ndi', '0: [di]st=4 km'],
    ['names of every script', 'café cost = 3\ncaf', '0: [caf]é cost=3'],
    ['the second word of such a name', 'café cost = 3\nco', '0: café [co]st=3'],
    ['a name the engine refused is not offered', 'café total = 3\ncaf', null],
    ['a phrase begins at a letter', 'rent = 5\n2re', '1: [re]nt=5'],
    ['a word with a digit inside is one word', 'rent = 5\nx2re', null],
    ['two trailing spaces end the phrase', 'rent = 5\nre  ', null],
    ['one trailing space may follow', 'rent share = 5\nrent ', '0: [rent ]share=5'],
    ['nothing assigned above', 'rent\nre', null],
  ])('%s', (_name, sheet, expected) => {
    expect(offers(sheet)).toBe(expected);
  });
});

describe('namesAbove', () => {
  it('walks up from the line above, and copes with a shorter list', () => {
    const list = views('a = 1\nb = 2 km\n\na = 3');
    expect(namesAbove(list, 4).map((h: NameHint) => `${h.name}=${h.answer}`)).toEqual(['b=2 km', 'a=1']);
    expect(namesAbove(list, 99).map((h) => h.name)).toEqual(['a', 'b']);
    expect(namesAbove(list, 1)).toEqual([]);
    expect(namesAbove([], 5)).toEqual([]);
  });
});

describe('completionBlocked and mentionsName', () => {
  it.each<[string, boolean]>([
    ['3 km in m', false],
    ['a // b', true],
    ['say "hi" and "x', true],
    ['#food', true],
    ['@ana', true],
    ['#', true],
    ['x #food ', false],
    ['round(', true],
    ['12% (', true],
    ['(1 + 2) (', true],
    ['(', false],
    ['2 + (', false],
    ['((1) + ', false],
  ])('blocked after %j: %s', (text, expected) => {
    expect(completionBlocked(text)).toBe(expected);
  });

  it.each<[string, string, boolean]>([
    ['Rent + 2', 'rent', true],
    ['rents', 'rent', false],
    ['x_rent', 'rent', false],
    ['flight   cost', 'flight cost', true],
    ['flightcost', 'flight cost', false],
    ['(flight cost)', 'flight cost', true],
    ['café', 'caf', false],
  ])('%j mentions %j: %s', (text, name, expected) => {
    expect(mentionsName(text, name)).toBe(expected);
  });
});
