import { beforeAll, describe, expect, it } from 'vitest';
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';

import { createEngine, evaluateSheet } from './engine.ts';
import { __test, loadEngineModule } from './module.ts';
import { baseOptions, corpus } from './testing/corpus.ts';
import { nativeEvaluate } from './testing/nativeSheetEval.ts';
import type { EngineOptions, LineResult, Rates } from './types.ts';

beforeAll(async () => {
  await loadEngineModule();
});

describe('the face gives what the native engine gives', () => {
  const sheets = corpus();

  it('covers the case tables', () => {
    expect(sheets.length).toBeGreaterThan(30);
  });

  it.each(sheets.map((s) => [s.title, s] as const))('%s', (_title, sheet) => {
    expect(evaluateSheet(sheet.text, sheet.options)).toEqual(nativeEvaluate(sheet.text, sheet.options));
  });

  it('an engine evaluating again after edits gives what a native engine gives', () => {
    const sheet = sheets.find((s) => s.title.includes('a trip with a settle-up'))!;
    const lines = sheet.text.split('\n');
    const edits = [
      [1, 'hotel: @ana 320 EUR #trip'],
      [lines.length, 'sum'],
      [0, 'people @ana @ben @cy @dee'],
    ] as const;
    const engine = createEngine();
    engine.evaluate(sheet.text, sheet.options);
    const edited = [...lines];
    for (const [at, text] of edits) edited[at] = text;
    expect(engine.evaluate(edited, sheet.options)).toEqual(nativeEvaluate(sheet.text, sheet.options, edits));
  });
});

describe('spans', () => {
  it('count UTF-16 code units past an astral letter and an emoji', () => {
    const line = '𝒳 = 5 km // 😀 note';
    const [result] = evaluateSheet([line], baseOptions).lines as [LineResult];
    const of = (type: string) => result.spans.filter((s) => s.type === type);
    const text = (s: { from: number; to: number }) => line.slice(s.from, s.to);
    expect(of('variable').map(text)).toEqual(['𝒳']);
    expect(of('number').map(text)).toEqual(['5']);
    expect(of('unit').map(text)).toEqual(['km']);
    expect(of('comment').map(text)).toEqual(['// 😀 note']);
    expect(of('comment')[0]!.to).toBe(line.length);
  });
});

describe('results are frozen plain data', () => {
  it('freezes every record handed out', () => {
    const r = evaluateSheet('@ben 5 EUR #a\n@ana 3 km #a\nsettle', baseOptions);
    const frozen = (v: unknown): void => {
      if (v === null || typeof v !== 'object') return;
      expect(Object.isFrozen(v)).toBe(true);
      Object.values(v).forEach(frozen);
    };
    frozen(r);
    expect(r.split).not.toBeNull();
    expect(r.tags.length).toBe(1);
  });
});

describe('identity between evaluations', () => {
  const options = (now: number): EngineOptions => ({ ...baseOptions, now });
  const sheet = ['a = 5', 'a * 2 km', 'today', '@ben 3 EUR #x', 'total'];

  it('editing one line keeps the other lines objects when their answers hold', () => {
    const engine = createEngine();
    const first = engine.evaluate(sheet, options(1e12)).lines;
    const edited = [...sheet];
    edited[1] = 'a * 3 km';
    const second = engine.evaluate(edited, options(1e12 + 1000)).lines;
    expect(second[1]).not.toBe(first[1]);
    expect(second[1]!.answer!.text).toBe('15 km');
    for (const k of [0, 2, 3, 4]) expect(second[k]).toBe(first[k]);
  });

  it('lines shifted by an insertion above keep their objects', () => {
    const engine = createEngine();
    const first = engine.evaluate(sheet, options(1e12)).lines;
    const second = engine.evaluate(['// new', ...sheet], options(1e12)).lines;
    for (let k = 0; k < sheet.length; k++) expect(second[k + 1]).toBe(first[k]);
  });

  it('totals an edit leaves as they were keep their objects, and the others follow the edit', () => {
    const trip = [
      'people @Ana @Ben @Cy',
      'hotel 300 EUR @Ana #trip',
      'taxi 30 EUR @Ben #trip',
      '2 h @Cy #work',
      '7 * 6',
      'settle up',
    ];
    const replaced = (k: number, text: string): string[] => trip.map((line, j) => (j === k ? text : line));
    const engine = createEngine();
    const first = engine.evaluate(trip, options(1e12));
    // A line no total reads.
    const second = engine.evaluate(replaced(4, '7 * 7'), options(1e12 + 1000));
    expect(second.tags).toBe(first.tags);
    expect(second.people).toBe(first.people);
    expect(second.split!.people).toBe(first.split!.people);
    expect(second.split!.payments).toBe(first.split!.payments);
    // A paid line: the balances change, the tag and person totals list the same lines.
    const edited = replaced(2, 'taxi 90 EUR @Ben #trip');
    const third = engine.evaluate(edited, options(1e12 + 2000));
    expect(third).toEqual(nativeEvaluate(edited.join('\n'), options(1e12 + 2000)));
    expect(third.split!.people).not.toEqual(first.split!.people);
  });

  it('a new day re-decodes the date answer and keeps the others', () => {
    const engine = createEngine();
    const first = engine.evaluate(sheet, options(1e12)).lines;
    const second = engine.evaluate(sheet, options(1e12 + 86400000)).lines;
    expect(second[2]).not.toBe(first[2]);
    expect(second[2]!.answer!.text).not.toBe(first[2]!.answer!.text);
    // The spans did not change, so the new line object shares the old span list.
    expect(second[2]!.spans).toBe(first[2]!.spans);
    for (const k of [0, 1, 3, 4]) expect(second[k]).toBe(first[k]);
  });
});

describe('rates', () => {
  it('1,000 evaluations with fresh rates objects keep the module memory bounded', async () => {
    setFlagsFromString('--expose-gc');
    const gc = runInNewContext('gc') as () => void;
    const collect = async (): Promise<void> => {
      gc();
      await new Promise((resolve) => setTimeout(resolve, 0));
      gc();
      await new Promise((resolve) => setTimeout(resolve, 0));
    };
    const engine = createEngine();
    const codes = Array.from({ length: 150 }, (_, k) => String.fromCharCode(65 + (k % 26), 65 + ((k / 26) | 0), 90));
    const freshRates = (k: number): Rates => ({
      base: 'USD',
      rates: Object.fromEntries(codes.map((c, j) => [c, 1 + j + k / 1000])),
    });
    const run = (k: number) => engine.evaluate(['10 USD in EUR', `${k} + 1`], { ...baseOptions, rates: freshRates(k) });
    for (let k = 0; k < 100; k++) run(k);
    await collect();
    const bytesAfterWarmUp = __test.memoryBytes();
    for (let k = 100; k < 1100; k++) {
      run(k);
      if (k % 100 === 0) await collect();
    }
    await collect();
    expect(__test.liveRates()).toBeLessThan(50);
    expect(__test.memoryBytes()).toBeLessThanOrEqual(bytesAfterWarmUp + (1 << 20));
  });

  it('the very same rates object reaches the engine as the same rates', () => {
    const rates: Rates = { base: 'USD', rates: { EUR: 0.5 } };
    const engine = createEngine();
    const first = engine.evaluate(['10 USD in EUR'], { ...baseOptions, rates, now: 5 });
    // Same options content and the same rates object: an unchanged line stays the same.
    const second = engine.evaluate(['10 USD in EUR'], { ...baseOptions, rates, now: 5 });
    expect(second.lines[0]).toBe(first.lines[0]);
    expect(first.lines[0]!.answer!.text).toBe('5.00 EUR');
    const third = engine.evaluate(['10 USD in EUR'], {
      ...baseOptions,
      rates: { base: 'USD', rates: { EUR: 2 } },
    });
    expect(third.lines[0]!.answer!.text).toBe('20.00 EUR');
  });
});

describe('a defect inside the module', () => {
  it('becomes a thrown Error, and engines work again afterwards', () => {
    const rates: Rates = { base: 'USD', rates: { EUR: 0.5 } };
    const old = createEngine();
    expect(old.evaluate(['10 USD in EUR'], { ...baseOptions, rates }).lines[0]!.answer!.text).toBe('5.00 EUR');
    const before = __test.generation();
    expect(() => __test.forceDefect()).toThrow(Error);
    expect(() => __test.forceDefect()).toThrow(/The engine failed/);
    expect(__test.generation()).toBeGreaterThan(before);
    // A new engine, and the one made before the defect, both work on the fresh module,
    // also with a rates object first copied into the old one.
    const fresh = createEngine();
    expect(fresh.evaluate('2 + 3', baseOptions).lines[0]!.answer!.text).toBe('5');
    expect(
      old.evaluate(['10 USD in EUR', '1 + 1'], { ...baseOptions, rates }).lines.map((l) => l.answer!.text),
    ).toEqual(['5.00 EUR', '2']);
  });
});
