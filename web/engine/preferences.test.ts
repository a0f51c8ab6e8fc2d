import { beforeAll, describe, expect, it } from 'vitest';

import { createEngine } from './engine.ts';
import { loadEngineModule } from './module.ts';
import {
  defaultPreferences,
  formatRate,
  parseRate,
  setUnitKind,
  unitKindChoices,
  unitKindSystem,
  unitsForRegion,
  withSheetSettings,
} from './preferences.ts';
import { currencyTables, toCurrencyCode } from './currencies.ts';
import { baseOptions } from './testing/corpus.ts';
import type { EngineOptions, LocaleFacts, NumberFormat, Preferences } from './types.ts';

beforeAll(async () => {
  await loadEngineModule();
});

const canada = {
  distance: 'metric',
  length: 'imperial',
  weight: 'imperial',
  volume: 'imperial',
  temperature: 'metric',
} as const;

describe('defaultPreferences', () => {
  const cases: [LocaleFacts, Partial<Preferences>][] = [
    [
      { region: 'US', decimal: '.', group: ',' },
      { currency: 'USD', units: 'imperial', numberFormat: '1,234.56' },
    ],
    [{ region: 'CA' }, { currency: 'CAD', units: canada, numberFormat: '1,234.56' }],
    [
      { region: 'DE', decimal: ',', group: '.' },
      { currency: 'EUR', units: 'metric', numberFormat: '1.234,56' },
    ],
    [
      { region: 'FR', decimal: ',', group: '\u202f' },
      { currency: 'EUR', numberFormat: '1 234,56' },
    ],
    [
      { region: 'SE', decimal: ',', group: null },
      { currency: 'CAD', numberFormat: '1 234,56' },
    ],
    [{}, { currency: 'CAD', units: canada }],
    [{ region: 'MM' }, { currency: 'CAD', units: 'imperial' }],
  ];
  it.each(cases)('%j', (facts, expected) => {
    const p = defaultPreferences(facts);
    expect(p).toMatchObject(expected);
    expect(p).toMatchObject({ appearance: 'system', notifySharedEdits: true, accent: null, updatedAt: 0 });
    expect(Object.isFrozen(p)).toBe(true);
  });

  it('unitsForRegion gives Britain its mix', () => {
    expect(unitsForRegion('GB')).toEqual({
      ...canada,
      distance: 'imperial',
      length: 'metric',
      weight: 'metric',
      volume: 'metric',
    });
  });
});

describe('rate fields', () => {
  it.each([
    ['1,5', 1.5],
    ['1 234.5', 1234.5],
    ['1,234.5', 1234.5],
    ['1.234,5', 1.2345],
    ['1,2,3', null],
    ['0', null],
    ['-2', null],
    ['', null],
    ['abc', null],
  ] as const)('parseRate(%j) = %j', (text, rate) => {
    expect(parseRate(text)).toBe(rate);
  });

  it.each([
    [7.75, '1,234.56', '7.75'],
    [7.75, '1.234,56', '7,75'],
    [1234567.89, '1,234.56', '1234570'],
    [0.000123456789, '1,234.56', '0.000123457'],
    [1.23456789, '1 234,56', '1,23457'],
  ] as const)('formatRate(%d, %s) = %s', (rate, format, text) => {
    expect(formatRate(rate, format as NumberFormat)).toBe(text);
  });
});

describe('unit kinds', () => {
  it('setUnitKind expands and folds back', () => {
    const one = setUnitKind('metric', 'temperature', 'imperial');
    expect(one).toEqual({
      distance: 'metric',
      length: 'metric',
      weight: 'metric',
      volume: 'metric',
      temperature: 'imperial',
    });
    expect(setUnitKind(one, 'temperature', 'metric')).toBe('metric');
    expect(unitKindSystem('imperial', 'volume')).toBe('imperial');
    expect(unitKindSystem(canada, 'length')).toBe('imperial');
  });

  it('unitKindChoices lists the five pickers in order', () => {
    const rows = unitKindChoices();
    expect(rows.map((r) => r.kind)).toEqual(['distance', 'length', 'weight', 'volume', 'temperature']);
    expect(rows[3]).toEqual({
      kind: 'volume',
      label: 'Volume',
      detail: 'Which cup, pint and gallon',
      metric: 'Metric',
      imperial: 'US',
    });
    expect(Object.isFrozen(rows)).toBe(true);
  });
});

describe('withSheetSettings', () => {
  const options: EngineOptions = { ...baseOptions, currency: 'USD' };

  it('gives back the very same options when nothing applies', () => {
    expect(withSheetSettings(options, 'USD', {}, null)).toBe(options);
    expect(withSheetSettings(options)).toBe(options);
  });

  it('applies currency, units and merged rates, the rest unchanged', () => {
    const sheet = withSheetSettings(options, 'EUR', { 'GBP/USD': 1.25 }, 'imperial');
    expect(sheet).toMatchObject({
      currency: 'EUR',
      units: 'imperial',
      timeZone: options.timeZone,
      now: options.now,
      me: options.me,
    });
    expect(sheet.rates).not.toBe(options.rates);
    expect(sheet.rates!.base).toBe('USD');
    expect(sheet.rates!.rates.GBP).toBeCloseTo(0.8, 12);
    expect(sheet.rates!.fetchedAt).toBeUndefined();
    // The merged rates are the engine's own object: evaluating with them converts.
    expect(createEngine().evaluate(['10 GBP in USD'], sheet).lines[0]!.answer!.text).toBe('12.50 USD');
    // A new merged object on every call.
    expect(withSheetSettings(options, null, { 'GBP/USD': 1.25 }).rates).not.toBe(sheet.rates);
  });

  it('works without server rates', () => {
    const sheet = withSheetSettings({ ...options, rates: null }, null, { 'EUR/CHF': 0.95 });
    expect(sheet.rates!.base).toBe('CHF');
    expect(
      createEngine()
        .evaluate(['10 EUR in CHF', '1 USD in CHF'], sheet)
        .lines.map((l) => l.answer?.text ?? l.error!.message),
    ).toEqual(['9.50 CHF', "There's no exchange rate for USD."]);
  });
});

describe('currency tables', () => {
  it('hold the engine tables and recognise codes as the engine does', () => {
    const t = currencyTables();
    expect(t.codes.length).toBe(163);
    expect(t.wordCodes).toContain('ALL');
    expect(t.symbols[0]).toEqual({ symbol: 'US$', code: 'USD' });
    expect(t.symbols.at(-1)).toEqual({ symbol: '$', code: '$' });
    expect(t.words.find((w) => w.word === 'euros')?.code).toBe('EUR');
    expect([
      toCurrencyCode('usd'),
      toCurrencyCode('Usd'),
      toCurrencyCode('all'),
      toCurrencyCode('ALL'),
      toCurrencyCode('zzz'),
    ]).toEqual(['USD', 'USD', null, 'ALL', null]);
  });
});

describe('texts that could break the boundary', () => {
  it('a custom-rate key holding a control character does not shift the pairs after it', () => {
    const sheet = withSheetSettings({ ...baseOptions, rates: null }, null, {
      'EUR/CHF\u001e2': 3,
      'GBP/CHF': 1.1,
    });
    expect(Object.keys(sheet.rates!.rates).sort()).toEqual(['CHF', 'GBP']);
    expect(sheet.rates!.rates.GBP).toBeCloseTo(1 / 1.1, 12);
  });
});
