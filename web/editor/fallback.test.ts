// The colouring without the engine: its cases, its tables, and its speed on the texts that
// would make a backtracking pattern take quadratic time.
import { describe, expect, it } from 'vitest';
import { loadEngineModule } from '../engine/module.ts';
import {
  assignedNames,
  currencyPrefixes,
  fallbackSpans,
  functionWords,
  inCurrencyPosition,
  keywordWords,
  unitWords,
} from './fallback.ts';

await loadEngineModule();

/** Each span as "kind:text". */
function shown(text: string, names: string[] = []): string[] {
  return fallbackSpans(text, new Set(names)).map((span) => `${span.kind}:${text.slice(span.from, span.to)}`);
}

describe('fallbackSpans', () => {
  it.each<[string, string[], string[]]>([
    ['5 usd', [], ['number:5', 'currency:usd']],
    ['usd', [], []],
    ['USD', [], ['currency:USD']],
    ['all of it', [], ['keyword:of']],
    ['ALL', [], ['currency:ALL']],
    ['CHF5', [], []],
    ['CHF 5', [], ['currency:CHF', 'number:5']],
    ['5 apples (red ones) + 2', [], ['number:5', 'label:(red ones)', 'operator:+', 'number:2']],
    ['5 apples (red', [], ['number:5', 'label:(red']],
    ['round(2.5)', [], ['function:round', 'number:2.5']],
    ['(3 + 4)', [], ['number:3', 'operator:+', 'number:4']],
    ['3×4 ÷ 2', [], ['number:3', 'operator:×', 'number:4', 'operator:÷', 'number:2']],
    ['flight cost * 2', ['flight cost'], ['variable:flight cost', 'operator:*', 'number:2']],
    ['flight \t cost', ['flight cost'], ['variable:flight \t cost']],
    ['Flight Cost * 2', ['flight cost'], ['operator:*', 'number:2']],
    ['flight costs', ['flight cost'], []],
    ['Rent + RENT', ['rent'], ['variable:Rent', 'operator:+', 'variable:RENT']],
    ['1,234.56', [], ['number:1,234.56']],
    ['1.234,56', [], ['number:1.234', 'number:56']],
    ['price = 3', [], ['variable:price', 'operator:=', 'number:3']],
    [
      '  monthly rent  = 3 == 3',
      [],
      ['variable:monthly rent', 'operator:=', 'number:3', 'operator:=', 'operator:=', 'number:3'],
    ],
    ['a == 3', [], ['operator:=', 'operator:=', 'number:3']],
    ['total = 5', [], ['variable:total', 'operator:=', 'number:5']],
    ['50%', [], ['number:50%']],
    ['2e-3', [], ['number:2e-3']],
    ['.5 + 1e', [], ['number:.5', 'operator:+', 'number:1']],
    ['@rafe paid #groceries-2024', [], ['person:@rafe', 'tag:#groceries-2024']],
    ['# x', [], []],
    ['3 km in miles // far', [], ['number:3', 'unit:km', 'keyword:in', 'unit:miles', 'comment:// far']],
    ['10 EUR in usd', [], ['number:10', 'currency:EUR', 'keyword:in', 'currency:usd']],
    ['HK$5 and C$ 3 €', [], ['currency:HK$', 'number:5', 'currency:C$', 'number:3', 'currency:€']],
    ['sum of 5 kWh', [], ['keyword:sum', 'keyword:of', 'number:5', 'unit:kWh']],
    ['60 km/h', [], ['number:60', 'unit:km/h']],
    ['sqrt 4', [], ['number:4']],
    ['café total = 3', [], ['keyword:total', 'operator:=', 'number:3']],
  ])('%j with %j', (text, names, expected) => {
    expect(shown(text, names)).toEqual(expected);
  });

  it('counts positions in UTF-16 code units, past accents and an emoji', () => {
    const text = 'é😀 5 EUR #fün';
    const spans = fallbackSpans(text);
    expect(spans.map((s) => text.slice(s.from, s.to))).toEqual(['5', 'EUR', '#fün']);
    expect(spans[0]).toEqual({ from: 4, to: 5, kind: 'number' });
  });

  it('keeps the word tables whole', () => {
    expect([currencyPrefixes.length, unitWords.size, keywordWords.size, functionWords.size]).toEqual([22, 108, 28, 32]);
    expect(currencyPrefixes.slice(0, 4)).toEqual(['HK$', 'US$', 'C$', 'CA$']);
    expect(currencyPrefixes.at(-1)).toBe('CHF');
  });
});

describe('inCurrencyPosition', () => {
  it.each<[string, string, boolean]>([
    ['after a number', '5 eur', true],
    ['after "to"', '5 km TO eur', true],
    ['before a number', 'eur  .5', true],
    ['alone', 'eur', false],
    ['after a plain word', 'my eur', false],
  ])('%s', (_name, text, expected) => {
    const end = text.toLowerCase().lastIndexOf('eur') + 3;
    const spans = fallbackSpans(text.slice(0, end - 3));
    expect(inCurrencyPosition(spans, text, end)).toBe(expected);
  });
});

describe('assignedNames', () => {
  it.each<[string, string[]]>([
    ['rent = 5\nfood = 3\nrent == 5', ['rent', 'food']],
    ['  Flight  Cost =300\n\n\n   \n\tx=1', ['flight  cost', 'x']],
    ['a\n= 1', ['a']],
    ['a b\tc = 1\n1 = 2\n_v=3', ['_v']],
    ['', []],
  ])('%j', (text, expected) => {
    expect([...assignedNames(text)]).toEqual(expected);
  });
});

describe('the scanners give what the patterns they replace give', () => {
  // The patterns as first written: right, but quadratic on long runs of spaces or blank lines.
  const assignmentPattern = /^\s*([A-Za-z_][A-Za-z0-9_ ]*?)\s*=(?!=)/;
  const namesPattern = /^\s*([A-Za-z_][A-Za-z0-9_ ]*?)\s*=(?!=)/gm;
  const alphabet = ['a', 'B', '_', '1', ' ', ' ', '\t', '=', '=', '\n', '\n', '\r', '\u2028', '+', '\u00a0'];
  const seed = Number(process.env.FALLBACK_SEED ?? 20260314);
  const rounds = process.env.FALLBACK_LONG ? 200_000 : 3_000;

  it(`on ${rounds} random texts (seed ${seed})`, () => {
    let state = seed;
    const random = (n: number) => {
      state = (state * 1103515245 + 12345) % 2147483648;
      return state % n;
    };
    for (let round = 0; round < rounds; round++) {
      let text = '';
      for (let n = random(24); n > 0; n--) text += alphabet[random(alphabet.length)];
      const expected = new Set([...text.matchAll(namesPattern)].map((m) => (m[1] as string).trim().toLowerCase()));
      expect([...assignedNames(text)], JSON.stringify(text)).toEqual([...expected]);
      const line = text.split('\n')[0] as string;
      const m = assignmentPattern.exec(line);
      const spans = fallbackSpans(line);
      if (m) {
        const name = (m[1] as string).trim();
        expect(line.slice(spans[0]?.from, spans[0]?.to), JSON.stringify(line)).toBe(name);
        expect(spans[1], JSON.stringify(line)).toEqual({ from: m[0].length - 1, to: m[0].length, kind: 'operator' });
      } else {
        expect(
          spans[0]?.kind === 'variable' && spans[1]?.kind === 'operator' && spans[0].from < 2,
          JSON.stringify(line),
        ).toBe(false);
      }
    }
  });
});

describe('long runs finish in one pass (a quadratic scan would run past the time-out)', () => {
  it.each<[string, () => unknown]>([
    ['a line of 100,000 spaces after a name', () => fallbackSpans(`a${' '.repeat(100_000)}x`)],
    ['a line of 100,000 spaces', () => fallbackSpans(' '.repeat(100_000))],
    ['10,000 blank lines after a name', () => assignedNames(`a${'\n'.repeat(10_000)}b`)],
    ['100,000 spaces in a document', () => assignedNames(`total${' '.repeat(100_000)}\n`)],
    ['10,000 lines of spaces', () => assignedNames('  \n'.repeat(10_000))],
  ])('%s', (_name, run) => {
    expect(run()).toBeDefined();
  });
});
