// What the details panel works out, against the real engine: balances, members, rates and
// the totals per tag converted and summed by engine lines.
import { describe, expect, it } from 'vitest';
import { evaluateSheet } from '../../../engine/engine.ts';
import { loadEngineModule } from '../../../engine/module.ts';
import { engineOptionsFrom } from '../../../editor/engineOptions.ts';
import { withSheetSettings } from '../../../engine/preferences.ts';
import type { Member } from '../../../sync/types.ts';
import { amountOf, balanceView, customRatePairs, dayRate, findMember, tagSummary } from './summary.ts';

await loadEngineModule();

const day = Object.freeze({ base: 'USD', rates: Object.freeze({ EUR: 0.8, CAD: 1.25 }), fetchedAt: 1 });
const cad = engineOptionsFrom({ currency: 'CAD' }, day, 'ana');

function member(userId: string, name: string, username: string | null): Member {
  return { userId, name, username, avatarUrl: null, avatarColor: '2', role: 'editor', joinedAt: 0 };
}

describe('a balance', () => {
  it.each([
    [0.003, '0.00 CAD', '0.00', null],
    [-0.003, '-0.00 CAD', '−0.00', null],
    [0.005, '0.01 CAD', '+0.01', 'receives'],
    [7.5, '+7.50 CAD', '+7.50', 'receives'],
    [-12.5, '−12.50 CAD', '−12.50', 'owes'],
    [-12.5, '-12.50 CAD', '−12.50', 'owes'],
  ])('%s written %j shows %j', (amount, text, shown, tone) => {
    expect(balanceView({ amount, text })).toEqual({ text: shown, tone });
  });
});

describe('findMember', () => {
  const members = [member('u1', 'Ann Lee', 'ann'), member('u2', 'Bob', 'bobby'), member('u3', 'Ann', null)];
  it.each([
    ['me', 'u2', 'u2'],
    ['ME', 'u9', null],
    ['Ann', 'u1', 'u1'],
    ['BOBBY', 'u1', 'u2'],
    ['bob', 'u1', 'u2'],
    ['ann lee', 'u1', 'u1'],
    ['cy', 'u1', null],
  ])('%j (me = %s) is %s', (name, myId, found) => {
    expect(findMember(name, members, myId)?.userId ?? null).toBe(found);
  });
});

describe('the day’s rate of a pair', () => {
  it.each([
    ['USD', 'EUR', 0.8],
    ['EUR', 'USD', 1.25],
    ['EUR', 'CAD', 1.5625],
    ['EUR', 'JPY', null],
  ])('1 %s in %s is %s', (from, to, rate) => {
    expect(dayRate(day, from, to)).toBe(rate);
  });
  it('is none without rates or for a zero rate', () => {
    expect(dayRate(null, 'USD', 'EUR')).toBeNull();
    expect(dayRate({ base: 'USD', rates: { EUR: 0 } }, 'USD', 'EUR')).toBeNull();
  });
});

it('splits the sheet’s own rates into pairs in the map’s order', () => {
  expect(customRatePairs({ 'USD/CAD': 1.4, 'EUR/GBP': 0.85 })).toEqual([
    { from: 'USD', to: 'CAD', rate: 1.4 },
    { from: 'EUR', to: 'GBP', rate: 0.85 },
  ]);
});

it.each([
  ['1,234.50', '1,234.56', 1234.5],
  ['−50.00', '1,234.56', -50],
  ['-3', '1,234.56', -3],
  ['1.234,50', '1.234,56', 1234.5],
  ['1 234,50', '1 234,56', 1234.5],
] as const)('the amount of %j in %s is %s', (value, format, amount) => {
  expect(amountOf(value, format)).toBe(amount);
});

describe('the totals per tag', () => {
  it('converts money into the sheet’s currency, sorts by amount and sums by engine lines', () => {
    const sheet = 'food 20 CAD #food\nrent 40 EUR #home\nrefund -50 CAD #back\ntip 10 EUR #food';
    const result = evaluateSheet(sheet, cad);
    const summary = tagSummary(result.tags, 'CAD', cad);
    expect(summary.money).toBe(true);
    expect(summary.rows.map((row) => [row.tag, row.answer.text])).toEqual([
      ['home', '62.50 CAD'],
      ['food', '35.63 CAD'],
      ['back', '−50.00 CAD'],
    ]);
    expect(summary.total?.text).toBe('48.13 CAD');
  });

  it('a sheet’s own rate takes part in the conversion', () => {
    const own = withSheetSettings(cad, null, { 'EUR/CAD': 2 }, null);
    const result = evaluateSheet('rent 40 EUR #home\nfood 20 CAD #food', own);
    const summary = tagSummary(result.tags, 'CAD', own);
    expect(summary.rows.map((row) => row.answer.text)).toEqual(['80.00 CAD', '20.00 CAD']);
    expect(summary.total?.text).toBe('100.00 CAD');
  });

  it('a weight keeps its unit and gives no total; one money row is its own total', () => {
    const weight = tagSummary(evaluateSheet('flour 3 kg #bake\nrent 10 CAD #home', cad).tags, 'CAD', cad);
    expect([weight.money, weight.total]).toEqual([false, null]);
    expect(weight.rows.map((row) => [row.tag, row.answer.text])).toEqual([
      ['bake', '3 kg'],
      ['home', '10.00 CAD'],
    ]);
    const one = tagSummary(evaluateSheet('rent 10 EUR #home', cad).tags, 'CAD', cad);
    expect(one.total?.text).toBe('15.63 CAD');
  });

  it('without a rate the tag keeps its own total and the sum gives no total', () => {
    const noRates = engineOptionsFrom({ currency: 'CAD' }, null, 'ana');
    const summary = tagSummary(evaluateSheet('rent 10 EUR #home\nfood 5 CAD #food', noRates).tags, 'CAD', noRates);
    expect(summary.rows.map((row) => row.answer.text)).toEqual(['10.00 EUR', '5.00 CAD']);
    expect(summary.total).toBeNull();
  });
});
