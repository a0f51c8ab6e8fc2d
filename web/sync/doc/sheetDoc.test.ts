import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import {
  newSheetDoc,
  onSheetUpdate,
  readCurrency,
  readRates,
  readTitle,
  readUnits,
  sheetMeta,
  sheetRates,
  writeCurrency,
  writeRate,
  writeTitle,
  writeUnits,
  type SheetDoc,
} from './sheetDoc.ts';

function updatesOf(doc: SheetDoc, write: () => void): Uint8Array[] {
  const seen: Uint8Array[] = [];
  const stop = onSheetUpdate(doc, (update) => seen.push(update));
  write();
  stop();
  return seen;
}

describe('reading stored values', () => {
  const cases: Array<[string, string, unknown, (doc: SheetDoc) => unknown, unknown]> = [
    ['title absent', 'title', undefined, readTitle, ''],
    ['title number', 'title', 7, readTitle, ''],
    ['title from a peer over the limit', 'title', 'x'.repeat(250), readTitle, 'x'.repeat(200)],
    ['currency code', 'currency', 'EUR', readCurrency, 'EUR'],
    ['currency lower case', 'currency', 'usd', readCurrency, null],
    ['currency two letters', 'currency', 'US', readCurrency, null],
    ['currency number', 'currency', 840, readCurrency, null],
    ['units word', 'units', 'metric', readUnits, 'metric'],
    ['units partial record', 'units', '{"distance":"metric"}', readUnits, null],
    ['units bad JSON', 'units', '{', readUnits, null],
    ['units number', 'units', 3, readUnits, null],
    [
      'units full record',
      'units',
      '{"distance":"metric","length":"metric","weight":"imperial","volume":"metric","temperature":"metric"}',
      readUnits,
      { distance: 'metric', length: 'metric', weight: 'imperial', volume: 'metric', temperature: 'metric' },
    ],
    [
      'units record with a bad value',
      'units',
      '{"distance":"metric","length":"metric","weight":"x","volume":"metric","temperature":"metric"}',
      readUnits,
      null,
    ],
  ];
  it.each(cases)('%s', (_name, key, stored, read, expected) => {
    const doc = newSheetDoc();
    if (stored !== undefined) sheetMeta(doc).set(key, stored);
    expect(read(doc)).toEqual(expected);
  });

  it('skips rates that are not valid pairs or positive finite numbers', () => {
    const doc = newSheetDoc();
    const rates = sheetRates(doc);
    rates.set('EUR/USD', 1.1);
    rates.set('EUR/EUR', 1);
    rates.set('GBP/USD', 0);
    rates.set('JPY/USD', -1);
    rates.set('eur/usd', 2);
    rates.set('CHF/USD', 'x');
    rates.set('CHF', 3);
    expect(readRates(doc)).toEqual({ 'EUR/USD': 1.1 });
    expect(rates.size).toBe(7);
  });
});

describe('writes', () => {
  it('cuts a title to 200 code units and skips writing the same title', () => {
    const doc = newSheetDoc();
    expect(updatesOf(doc, () => writeTitle(doc, 'a'.repeat(250)))).toHaveLength(1);
    expect(readTitle(doc)).toBe('a'.repeat(200));
    expect(updatesOf(doc, () => writeTitle(doc, 'a'.repeat(250)))).toHaveLength(0);
    expect(updatesOf(doc, () => writeTitle(doc, ' keeps  spaces\n'))).toHaveLength(1);
    expect(readTitle(doc)).toBe(' keeps  spaces\n');
  });

  it('writes that change nothing make no update', () => {
    const doc = newSheetDoc();
    writeCurrency(doc, 'EUR');
    writeUnits(doc, {
      distance: 'imperial',
      length: 'metric',
      weight: 'metric',
      volume: 'metric',
      temperature: 'metric',
    });
    writeRate(doc, 'EUR', 'USD', 1.1);
    const none = updatesOf(doc, () => {
      writeCurrency(doc, 'EUR');
      writeUnits(doc, {
        temperature: 'metric',
        volume: 'metric',
        weight: 'metric',
        length: 'metric',
        distance: 'imperial',
      });
      writeRate(doc, 'EUR', 'USD', 1.1);
      writeRate(doc, 'GBP', 'USD', null);
      writeUnits(newSheetDoc(), null);
    });
    expect(none).toHaveLength(0);
  });

  it('stores units as a plain word or compact JSON in kind order', () => {
    const doc = newSheetDoc();
    writeUnits(doc, 'imperial');
    expect(sheetMeta(doc).get('units')).toBe('imperial');
    writeUnits(doc, {
      temperature: 'imperial',
      distance: 'metric',
      length: 'metric',
      weight: 'metric',
      volume: 'metric',
    });
    expect(sheetMeta(doc).get('units')).toBe(
      '{"distance":"metric","length":"metric","weight":"metric","volume":"metric","temperature":"imperial"}',
    );
    writeUnits(doc, null);
    expect(sheetMeta(doc).has('units')).toBe(false);
  });

  it('replaces the reverse pair in the same update', () => {
    const doc = newSheetDoc();
    writeRate(doc, 'USD', 'EUR', 0.9);
    const seen = updatesOf(doc, () => writeRate(doc, 'EUR', 'USD', 1.1));
    expect(seen).toHaveLength(1);
    expect(readRates(doc)).toEqual({ 'EUR/USD': 1.1 });
  });

  it('holds at most 50 entries for new pairs', () => {
    const doc = newSheetDoc();
    const codes = Array.from(
      { length: 50 },
      (_, i) => `A${String.fromCharCode(65 + Math.floor(i / 26))}${String.fromCharCode(65 + (i % 26))}`,
    );
    for (const code of codes) writeRate(doc, code, 'USD', 2);
    expect(sheetRates(doc).size).toBe(50);
    writeRate(doc, 'EUR', 'GBP', 1.2);
    expect(sheetRates(doc).has('EUR/GBP')).toBe(false);
    writeRate(doc, codes[0] as string, 'USD', 3);
    expect(sheetRates(doc).get(`${codes[0]}/USD`)).toBe(3);
    // The reverse of an existing pair frees its own place first.
    writeRate(doc, 'USD', codes[1] as string, 0.5);
    expect(sheetRates(doc).has(`${codes[1]}/USD`)).toBe(false);
    expect(sheetRates(doc).get(`USD/${codes[1]}`)).toBe(0.5);
  });
});

describe('update handlers', () => {
  it('a failing handler does not keep the others from the update', () => {
    const doc = newSheetDoc();
    const seen: number[] = [];
    onSheetUpdate(doc, () => {
      throw new Error('boom');
    });
    onSheetUpdate(doc, () => seen.push(1));
    const error = console.error;
    console.error = () => {};
    try {
      writeTitle(doc, 'x');
    } finally {
      console.error = error;
    }
    expect(seen).toEqual([1]);
  });

  it('copies converge by exchanging updates', () => {
    const a = newSheetDoc();
    const b = newSheetDoc();
    writeTitle(a, 'Trip');
    Y.applyUpdate(b, Y.encodeStateAsUpdate(a));
    expect(readTitle(b)).toBe('Trip');
    expect(a.clientID).not.toBe(b.clientID);
  });
});
