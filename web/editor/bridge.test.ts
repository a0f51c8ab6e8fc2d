// The engine bridge against the real engine module: options, line views, card lines and
// the evaluator's delivery of results.
import { describe, expect, it } from 'vitest';
import { evaluateSheet } from '../engine/engine.ts';
import { __test as moduleTest, loadEngineModule } from '../engine/module.ts';
import type { EngineOptions, LineResult, SheetResult, SplitSummary } from '../engine/types.ts';
import { __test as holder, setPlatform } from '../platform/holder.ts';
import { cardLines } from './cards.ts';
import { copyToClipboard } from './clipboard.ts';
import { engineOptionsFrom, optionsVersion } from './engineOptions.ts';
import { createSheetEvaluator } from './evaluator.ts';
import { amountText, identityResolver, toLineView, type LineView } from './lineView.ts';
import { currentTimeZone } from '../sync/client.ts';

await loadEngineModule();

const rates = Object.freeze({ base: 'USD', rates: Object.freeze({ EUR: 0.9 }), fetchedAt: 1_700_000_000_000 });
const options: EngineOptions = engineOptionsFrom({ currency: 'EUR' }, rates, 'ana');

/** The views of a sheet, as the editor's evaluator gives them. */
function views(text: string): LineView[] {
  const evaluator = createSheetEvaluator(
    () => options,
    () => {},
  );
  try {
    return evaluator.evaluate(text.split('\n'));
  } finally {
    evaluator.release();
  }
}

const valueLine = (text: string): LineResult => evaluateSheet([text], options).lines[0] as LineResult;
/** The strength of a line's answer, below a line that gives it something to add up. */
const strong = (text: string) => {
  const line = evaluateSheet(['5', text], options).lines[1] as LineResult;
  return toLineView(line, text, true, null, identityResolver).answer?.strong;
};
const split = evaluateSheet('dinner 30 EUR @Ana\ntaxi 10 EUR @Ben', options).split as SplitSummary;

describe('the bridge', () => {
  it.each<[string, () => unknown, unknown]>([
    [
      'options of nothing: the defaults and the device zone',
      () => {
        const { now: _now, ...rest } = engineOptionsFrom(null, null, null);
        return rest;
      },
      {
        currency: 'CAD',
        units: 'metric',
        numberFormat: '1,234.56',
        timeZone: currentTimeZone() ?? 'UTC',
        rates: null,
        me: null,
      },
    ],
    [
      'a currency but no units',
      () => {
        const o = engineOptionsFrom({ currency: 'JPY' }, null, 'ben');
        return [o.currency, o.units, o.numberFormat, o.me];
      },
      ['JPY', 'metric', '1,234.56', 'ben'],
    ],
    ['"Total" is strong', () => strong('Total'), true],
    ['"  TOTAL: 5" is strong', () => strong('  TOTAL: 5'), true],
    ['"total sum" is not', () => strong('total sum'), false],
    ['"Sum" is not', () => strong('Sum'), false],
    ['"subtotal 4" is not', () => strong('subtotal 4'), false],
    ['a settle line without payments has no rows', () => views('dinner 30 EUR @Ana\nsettle')[1]?.below, undefined],
    [
      'a value line has no rows even when the split has payments',
      () => toLineView(valueLine('5 + 5'), '5 + 5', true, split, identityResolver).below,
      undefined,
    ],
    [
      'a settle line lists each payment with the resolved names',
      () => {
        const settle = evaluateSheet('dinner 30 EUR @Ana\ntaxi 10 EUR @Ben\nsettle', options).lines[2] as LineResult;
        return toLineView(settle, 'settle', true, split, (name) => `<${name}>`).below;
      },
      [{ label: '<Ben> → <Ana>', value: '10.00', unit: 'EUR' }],
    ],
    [
      'no engine span anywhere: no span lists',
      () => views('hello world\n\n').map((v) => v.spans),
      [undefined, undefined, undefined],
    ],
    ['one engine span: every line has a list', () => views('hello world\n5').map((v) => v.spans?.length), [0, 1]],
    ['an assignment names its variable', () => views('rent = 5')[0]?.name, 'rent'],
    ['an error line that tried to assign names none', () => views('rent = 5 +')[0]?.name, null],
    ['an amount without its code', () => amountText({ amount: 3.5, text: '+3.50 USD' }), '+3.50'],
    ['a negative amount without its code', () => amountText({ amount: -12, text: '−12.00 EUR' }), '−12.00'],
    ['a text ending in a word stays', () => amountText({ amount: 12, text: '12 payments' }), '12 payments'],
    [
      'card lines skip blank and comment lines, and keep three',
      () => cardLines('\n// note\n1 + 1\n2 + 2\n  3 + 3\n4 + 4', options),
      [
        { text: '1 + 1', answer: '2' },
        { text: '2 + 2', answer: '4' },
        { text: '  3 + 3', answer: '6' },
      ],
    ],
    [
      'card lines are a sheet of their own: a dropped line sets nothing',
      () => cardLines('// a\n   \nnote about x\nx2 = 4\nx2 * 2', options).map((line) => line.answer),
      [null, '4', '8'],
    ],
    [
      'a username alone leaves the version',
      () =>
        optionsVersion(engineOptionsFrom(null, rates, 'ana'), rates, null) ===
        optionsVersion(engineOptionsFrom(null, rates, 'ben'), rates, null),
      true,
    ],
    [
      'rates fetched anew move the version',
      () => {
        const newer = { ...rates, fetchedAt: rates.fetchedAt + 1 };
        return (
          optionsVersion(engineOptionsFrom(null, newer, 'ana'), newer, null) ===
          optionsVersion(engineOptionsFrom(null, rates, 'ana'), rates, null)
        );
      },
      false,
    ],
    [
      'the version text',
      () =>
        optionsVersion(
          engineOptionsFrom(
            {
              currency: 'EUR',
              units: {
                distance: 'imperial',
                length: 'metric',
                weight: 'metric',
                volume: 'metric',
                temperature: 'imperial',
              },
              numberFormat: '1.234,56',
            },
            rates,
            null,
          ),
          rates,
          { 'EUR/USD': 1.1 },
        ),
      'EUR|{"distance":"imperial","length":"metric","weight":"metric","volume":"metric","temperature":"imperial"}|1.234,56|1700000000000|{"EUR/USD":1.1}',
    ],
  ])('%s', (_name, actual, expected) => {
    expect(actual()).toEqual(expected);
  });

  it('card lines evaluate only their kept lines, with an engine of their own', () => {
    // A sheet whose fourth value line would change the third line's answer ("prev").
    expect(cardLines('1 + 1\n2 + 2\nsum\n100', options).map((line) => line.answer)).toEqual(['2', '4', '6']);
    expect(cardLines('rate = 3\nrate * 2', options).map((line) => line.answer)).toEqual(['3', '6']);
    expect(cardLines('rate * 2', options)[0]?.answer).toBeNull();
  });
});

describe('the sheet evaluator', () => {
  it('delivers each result after evaluate has returned, in order, before a following timer', async () => {
    const events: string[] = [];
    let inside = false;
    let resolvers = 0;
    const evaluator = createSheetEvaluator(
      () => options,
      (result: SheetResult) => {
        if (inside) events.push('inside evaluate');
        events.push(`result ${result.lines.length}`);
      },
      () => {
        resolvers++;
        return identityResolver;
      },
    );
    const timer = new Promise<void>((resolve) => setTimeout(() => (events.push('timer'), resolve()), 0));
    for (const lines of [['1'], ['1', '2'], ['1', '2', '3']]) {
      inside = true;
      evaluator.evaluate(lines);
      inside = false;
      events.push(`returned ${lines.length}`);
    }
    await timer;
    expect(events).toEqual(['returned 1', 'returned 2', 'returned 3', 'result 1', 'result 2', 'result 3', 'timer']);
    expect(resolvers).toBe(3);
    expect(evaluator.latest()?.lines.length).toBe(3);
    evaluator.release();
  });

  it('takes the options anew each time, with the current time', () => {
    let current = options;
    const evaluator = createSheetEvaluator(
      () => current,
      () => {},
    );
    expect(evaluator.evaluate(['10 USD in EUR'])[0]?.answer?.value).toBe('9.00');
    current = engineOptionsFrom({ currency: 'EUR', numberFormat: '1.234,56' }, rates, 'ana');
    expect(evaluator.evaluate(['10 USD in EUR'])[0]?.answer?.value).toBe('9,00');
    const before = Date.now();
    evaluator.evaluate(['now']);
    expect(evaluator.latest()).not.toBeNull();
    expect(Date.now()).toBeGreaterThanOrEqual(before);
    evaluator.release();
  });

  it('hands out the previous view of every line whose result and text did not change', () => {
    const evaluator = createSheetEvaluator(
      () => options,
      () => {},
    );
    const lines = ['a = 2', '3 km', '// note', 'a * 2', 'dinner 30 EUR @Ana', 'taxi 10 EUR @Ben', 'settle'];
    const first = evaluator.evaluate(lines);
    // An edit in the middle; a line inserted above moves the rest down by one.
    const edited = [...lines];
    edited[1] = '4 km';
    const second = evaluator.evaluate(edited);
    expect(second[0]).toBe(first[0]);
    expect(second[1]).not.toBe(first[1]);
    expect(second[2]).toBe(first[2]);
    const third = evaluator.evaluate(['// top', ...edited]);
    expect(third.slice(1, 6)).toEqual(second.slice(0, 5));
    for (let i = 0; i < 5; i++) expect(third[i + 1]).toBe(second[i]);
    expect(third[7]?.below).toEqual([{ label: 'Ben → Ana', value: '10.00', unit: 'EUR' }]);
    evaluator.release();
  });

  it('an engine that fails passes its failure through, and the next evaluation works', () => {
    const evaluator = createSheetEvaluator(
      () => options,
      () => {},
    );
    evaluator.evaluate(['1 + 1']);
    expect(() => moduleTest.forceDefect()).toThrow(/engine failed/);
    expect(evaluator.evaluate(['1 + 2'])[0]?.answer?.value).toBe('3');
    evaluator.release();
  });

  it('500 evaluators made, used on 200 lines and released keep the module at its size', () => {
    const lines = Array.from({ length: 200 }, (_, i) => `item ${i} = ${i} EUR + 2 km in m`);
    const cycle = () => {
      const evaluator = createSheetEvaluator(
        () => options,
        () => {},
      );
      evaluator.evaluate(lines);
      evaluator.release();
    };
    for (let k = 0; k < 20; k++) cycle();
    const settled = moduleTest.memoryBytes();
    for (let k = 0; k < 480; k++) cycle();
    expect(moduleTest.memoryBytes()).toBe(settled);
  });
});

describe('copyToClipboard', () => {
  it('hands the text to the Platform and passes its failure on unchanged', async () => {
    const copied: string[] = [];
    const refusal = new Error('clipboard unavailable');
    setPlatform({
      copyText: async (text: string) => {
        if (text === 'fail') throw refusal;
        copied.push(text);
      },
    });
    try {
      await copyToClipboard('rent 1200 EUR');
      expect(copied).toEqual(['rent 1200 EUR']);
      await expect(copyToClipboard('fail')).rejects.toBe(refusal);
    } finally {
      holder.clear();
    }
  });
});
