import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { loadEngineModule } from '../engine/module.ts';
import type { EngineOptions, NumberFormat } from '../engine/types.ts';
import { lineTagStats, periodStart, type InsightSheet } from './insights.ts';

beforeAll(async () => {
  await loadEngineModule();
});

const options: EngineOptions = Object.freeze({
  currency: 'USD',
  units: 'metric',
  numberFormat: '1,234.56',
  timeZone: 'UTC',
  now: Date.UTC(2026, 2, 31, 12),
  rates: Object.freeze({ base: 'USD', rates: Object.freeze({ EUR: 0.5 }) }),
  me: null,
});

const sheet = (text: string, currency: string | null = null, rates: InsightSheet['rates'] = null): InsightSheet => ({
  text,
  currency,
  rates,
});

/** Each stat as [tag, count, total text or null]. */
function stats(sheets: readonly InsightSheet[], numberFormat: NumberFormat = '1,234.56') {
  return lineTagStats(sheets, { ...options, numberFormat }).map(({ tag, count, total }) => [
    tag,
    count,
    total?.text ?? null,
  ]);
}

describe('lineTagStats', () => {
  it('counts a sheet whose tag total is an error but adds up only the others', () => {
    expect(stats([sheet('fuel $40 #fuel'), sheet('5 kg #fuel\n$3 #fuel'), sheet('fuel 10 EUR #fuel')])).toEqual([
      ['fuel', 3, '60.00 USD'],
    ]);
  });

  it('orders by count, then tags of equal count alphabetically, whatever order they were met in', () => {
    const sheets = [
      sheet('rent 1200 #rent\nfuel $40 #fuel\nmilk $2 #food'),
      sheet('rent 800 #rent\nbread $3 #food'),
      sheet('#food $5\n#fuel $30'),
    ];
    expect(stats(sheets)).toEqual([
      ['food', 3, '10.00 USD'],
      ['fuel', 2, '70.00 USD'],
      ['rent', 2, '2,000.00 USD'],
    ]);
  });

  it('gives no total to totals that cannot be added up, and keeps a single one the sum cannot express', () => {
    expect(stats([sheet('5 kg #mix'), sheet('$3 #mix'), sheet('2 kg #weight\n3 kg #weight')])).toEqual([
      ['mix', 2, null],
      ['weight', 1, '5 kg'],
    ]);
  });

  it('evaluates each sheet with its own currency and rates', () => {
    // "$" is the sheet's currency; GBP reaches EUR only through the sheet's own rate.
    expect(stats([sheet('$10 #x', 'EUR'), sheet('10 GBP in EUR #x', null, { 'GBP/EUR': 3 })])).toEqual([
      ['x', 2, '80.00 USD'],
    ]);
    expect(stats([sheet('$10 #x'), sheet('10 GBP in EUR #x')])).toEqual([['x', 2, '10.00 USD']]);
  });

  it.each<[NumberFormat, string, string]>([
    ['1.234,56', '2.234,56 USD', '1.500 kg'],
    ['1 234,56', '2\u00a0234,56 USD', '1\u00a0500 kg'],
  ])('adds up totals correctly in the number format %s and writes them in it', (format, money, weight) => {
    const sheets = [sheet('1234.56 USD #big\n1500 kg #w'), sheet('1000 USD #big')];
    expect(stats(sheets, format)).toEqual([
      ['big', 2, money],
      ['w', 1, weight],
    ]);
  });

  it('has nothing for sheets without tags', () => {
    expect(stats([sheet(''), sheet('rent = 1200\nrent × 12')])).toEqual([]);
  });
});

describe('periodStart', () => {
  const zone = process.env.TZ;
  afterEach(() => {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  });

  it('gives 0 for all time and 30 days of 24 hours before now for the last 30 days', () => {
    const now = Date.UTC(2026, 2, 31, 12);
    expect(periodStart('all', now)).toBe(0);
    expect(periodStart('30d', now)).toBe(now - 2_592_000_000);
  });

  it.each([
    ['Europe/Berlin', '2026-03-01T00:30:00+01:00', '2026-03-01T00:00:00+01:00'],
    // After the switch to summer time the month still began in winter time.
    ['Europe/Berlin', '2026-03-29T12:00:00+02:00', '2026-03-01T00:00:00+01:00'],
    ['America/New_York', '2026-11-15T09:00:00-05:00', '2026-11-01T00:00:00-04:00'],
    ['Asia/Tokyo', '2026-01-31T23:59:59+09:00', '2026-01-01T00:00:00+09:00'],
  ])('starts this month at midnight of its first day in %s (now %s)', (tz, now, start) => {
    process.env.TZ = tz;
    expect(new Date(periodStart('month', Date.parse(now))).toISOString()).toBe(new Date(start).toISOString());
  });

  it('reads the clock by default', () => {
    const before = Date.now();
    const start = periodStart('30d');
    expect(start).toBeGreaterThanOrEqual(before - 2_592_000_000);
    expect(start).toBeLessThanOrEqual(Date.now() - 2_592_000_000);
  });
});
