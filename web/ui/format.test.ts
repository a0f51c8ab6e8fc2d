import { afterAll, describe, expect, it, vi } from 'vitest';
import {
  countText,
  currencyChoices,
  daysUntil,
  displayTitle,
  formatDay,
  formatDayTime,
  formatRecent,
  formatTime,
  initialOf,
  joinNames,
  newId,
  numberFormatChoices,
  shortDate,
  untitledTitle,
} from './format.ts';

// Days and times are local: these tests run in a zone with daylight-saving changes, set
// before anything reads the zone (Node applies a change of TZ to Date and Intl at once).
const previousZone = vi.hoisted(() => {
  const previous = process.env.TZ;
  process.env.TZ = 'America/Toronto';
  return previous;
});
afterAll(() => {
  if (previousZone === undefined) delete process.env.TZ;
  else process.env.TZ = previousZone;
});

const HOUR = 3_600_000;
const MINUTE = 60_000;
/** A local wall-clock time in the test zone. */
const at = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0): number =>
  new Date(y, mo - 1, d, h, mi, s).getTime();

describe('the test zone', () => {
  it('is America/Toronto for Date and Intl alike', () => {
    expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe('America/Toronto');
    expect(new Date(at(2024, 1, 5)).toISOString()).toBe('2024-01-05T05:00:00.000Z');
    // The spring change makes 10 March 2024 a day of 23 hours, the autumn one 3 November 25.
    expect(at(2024, 3, 11) - at(2024, 3, 10)).toBe(23 * HOUR);
    expect(at(2024, 11, 4) - at(2024, 11, 3)).toBe(25 * HOUR);
  });
});

describe('times and titles', () => {
  const created = at(2024, 1, 5, 9, 5);

  it.each([
    [at(2024, 1, 5, 9, 5), undefined, '9:05 AM'],
    [at(2024, 1, 5, 0, 0), undefined, '12:00 AM'],
    [at(2024, 1, 5, 13, 30), undefined, '1:30 PM'],
    [at(2024, 1, 5, 9, 5), 'Asia/Tokyo', '11:05 PM'],
    [at(2024, 1, 5, 9, 5), 'UTC', '2:05 PM'],
  ])('formatTime(%i, %s) is %s, in plain spaces', (time, zone, text) => {
    expect(formatTime(time, zone)).toBe(text);
  });

  it('keeps one formatter per zone', () => {
    expect(formatTime(created, 'Asia/Tokyo')).toBe('11:05 PM');
    expect(formatTime(created)).toBe('9:05 AM');
    expect(formatTime(created, '')).toBe('9:05 AM');
  });

  it.each([
    ['  ', created, 'Untitled on Jan 5, 2024, 9:05 AM'],
    [null, created, 'Untitled on Jan 5, 2024, 9:05 AM'],
    ['\n\t', created, 'Untitled on Jan 5, 2024, 9:05 AM'],
    ['  ', 0, 'Untitled'],
    ['  ', null, 'Untitled'],
    [undefined, undefined, 'Untitled'],
    ['  Rent split  ', created, 'Rent split'],
  ])('displayTitle(%j, %s) is %j', (title, createdAt, text) => {
    expect(displayTitle(title, createdAt)).toBe(text);
  });

  it('writes the untitled text in the given zone, date and time alike', () => {
    // 11:00 in Toronto is 1:00 the next morning in Tokyo.
    expect(untitledTitle(at(2024, 1, 5, 11), 'Asia/Tokyo')).toBe('Untitled on Jan 6, 2024, 1:00 AM');
    expect(displayTitle('', at(2024, 1, 5, 11), 'Asia/Tokyo')).toBe('Untitled on Jan 6, 2024, 1:00 AM');
  });

  it('turns the white space a formatter puts out into plain spaces', () => {
    // Node's ICU writes a plain space before "AM"; newer ones (browsers) a narrow no-break one.
    const Real = Intl.DateTimeFormat;
    const spy = vi.spyOn(Intl, 'DateTimeFormat').mockImplementation(function (locale, options) {
      const real = new Real(locale, options);
      return { format: (time?: number) => real.format(time).replace(/ /g, '\u202f\u00a0') } as Intl.DateTimeFormat;
    });
    try {
      // A zone no other test uses, so its formatters are made now, through the stand-in.
      expect(formatTime(created, 'Europe/Paris')).toBe('3:05  PM');
      expect(untitledTitle(created, 'Europe/Paris')).toBe('Untitled on Jan  5,  2024, 3:05  PM');
    } finally {
      spy.mockRestore();
    }
  });

  it('puts out nothing but plain spaces', () => {
    for (const text of [formatTime(created), untitledTitle(created), formatDayTime(created, created)]) {
      expect(text).toMatch(/^[\x20-\x7e]+$/);
    }
  });
});

describe('days', () => {
  const now = at(2024, 1, 5, 15, 0);

  it.each([
    ['the same day', at(2024, 1, 5, 1), now, 'Today'],
    ['later the same day', at(2024, 1, 5, 23, 59), now, 'Today'],
    ['23:59 yesterday, seen at 00:01', at(2024, 1, 4, 23, 59), at(2024, 1, 5, 0, 1), 'Yesterday'],
    ['00:00 yesterday, seen at 23:59', at(2024, 1, 4, 0, 0), at(2024, 1, 5, 23, 59), 'Yesterday'],
    ['two days back', at(2024, 1, 3, 12), now, 'Jan 3'],
    ['a later day', at(2024, 1, 6, 9), now, 'Jan 6'],
    ['last year', at(2023, 12, 31, 12), now, 'Dec 31, 2023'],
    ['the day after the 23-hour day', at(2024, 3, 10, 12), at(2024, 3, 11, 10), 'Yesterday'],
    ['the 23-hour day, from its end', at(2024, 3, 9, 1), at(2024, 3, 10, 23), 'Yesterday'],
    ['the day after the 25-hour day', at(2024, 11, 3, 1), at(2024, 11, 4, 0, 30), 'Yesterday'],
    ['two days across the change', at(2024, 3, 9, 12), at(2024, 3, 11, 0, 1), 'Mar 9'],
  ])('formatDay: %s', (_what, time, seenAt, text) => {
    expect(formatDay(time, seenAt)).toBe(text);
  });

  it('gives the empty text without a time', () => {
    expect(formatDay(0, now)).toBe('');
    expect(formatDay(null, now)).toBe('');
    expect(formatRecent(undefined, now)).toBe('');
  });

  it.each([
    ['a date this year', at(2024, 3, 9), now, 'Mar 9'],
    ['31 December of last year', at(2023, 12, 31, 12), now, 'Dec 31, 2023'],
    // 23:30 on 31 December here is already the new year in UTC: the local year counts.
    ['late on 31 December', at(2023, 12, 31, 23, 30), now, 'Dec 31, 2023'],
    ['a date next year', at(2025, 1, 2), now, 'Jan 2, 2025'],
  ])('shortDate: %s', (_what, time, seenAt, text) => {
    expect(shortDate(time, seenAt)).toBe(text);
  });

  it.each([
    ['30 seconds ago', now - 30_000, 'Just now'],
    ['later today', now + 5 * MINUTE, 'Just now'],
    ['59 minutes ago', now - 59 * MINUTE, '59m ago'],
    ['59 minutes 59 seconds ago', now - 59 * MINUTE - 59_000, '59m ago'],
    ['61 minutes ago', now - 61 * MINUTE, '1h ago'],
    ['3 hours 59 minutes ago', now - 239 * MINUTE, '3h ago'],
    ['yesterday evening', at(2024, 1, 4, 21), 'Jan 4'],
  ])('formatRecent: %s', (_what, time, text) => {
    expect(formatRecent(time, now)).toBe(text);
  });

  it('counts minutes only within the local day', () => {
    expect(formatRecent(at(2024, 1, 4, 23, 50), at(2024, 1, 5, 0, 30))).toBe('Jan 4');
  });

  it('joins the day and the time', () => {
    expect(formatDayTime(at(2024, 1, 5, 9, 5), now)).toBe('Today 9:05 AM');
    expect(formatDayTime(at(2024, 1, 3, 9, 5), now)).toBe('Jan 3 9:05 AM');
  });

  it.each([
    ['25 hours ahead', now + 25 * HOUR, 2],
    ['24 hours ahead', now + 24 * HOUR, 1],
    ['a minute ahead', now + MINUTE, 1],
    ['now', now, 0],
    ['a past time', now - 3 * HOUR, 0],
  ])('daysUntil: %s gives %i', (_what, time, days) => {
    expect(daysUntil(time, now)).toBe(days);
  });
});

describe('counts, names and initials', () => {
  it.each([
    [1, 'sheet', undefined, '1 sheet'],
    [3, 'sheet', undefined, '3 sheets'],
    [0, 'sheet', undefined, '0 sheets'],
    [1, 'person', 'people', '1 person'],
    [2, 'person', 'people', '2 people'],
  ])('countText(%i, %s, %s) is %s', (n, noun, plural, text) => {
    expect(countText(n, noun, plural)).toBe(text);
  });

  it.each([
    ['  ann', 'A'],
    ['élodie', 'É'],
    ['', '?'],
    ['   ', '?'],
    [null, '?'],
    [undefined, '?'],
    // A letter outside the basic plane: one whole code point, upper-cased.
    ['\u{10428}ab', '\u{10400}'],
    ['😀 Party', '😀'],
  ])('initialOf(%j) is %j', (name, initial) => {
    expect(initialOf(name)).toBe(initial);
  });

  it.each([
    [[], ''],
    [['Ann'], 'Ann'],
    [['Ann', 'Bo'], 'Ann and Bo'],
    [['Ann', 'Bo', 'Cy'], 'Ann, Bo and Cy'],
    [['Ann', 'Bo', 'Cy', 'Di'], 'Ann, Bo, Cy and Di'],
  ])('joinNames(%j) is %j', (names, text) => {
    expect(joinNames(names)).toBe(text);
  });

  it('makes new random version-4 ids', () => {
    const a = newId();
    expect(a).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(newId()).not.toBe(a);
  });
});

describe('choice lists', () => {
  it('offers 41 currencies in order of their codes', () => {
    const codes = currencyChoices.map((c) => c.code);
    expect(codes).toHaveLength(41);
    expect(codes).toEqual([...codes].sort());
    expect(new Set(codes).size).toBe(41);
    expect(codes.every((code) => /^[A-Z]{3}$/.test(code))).toBe(true);
    expect(currencyChoices[0]).toEqual({ code: 'AED', name: 'UAE dirham' });
    expect(currencyChoices.find((c) => c.code === 'ISK')?.name).toBe('Icelandic króna');
    expect(currencyChoices.find((c) => c.code === 'VND')?.name).toBe('Vietnamese đồng');
    expect(currencyChoices.find((c) => c.code === 'PLN')?.name).toBe('Polish złoty');
  });

  it('offers the three number formats, the third with a plain space', () => {
    expect(numberFormatChoices).toEqual(['1,234.56', '1.234,56', '1 234,56']);
    expect(numberFormatChoices[2]?.charCodeAt(1)).toBe(0x20);
  });
});
