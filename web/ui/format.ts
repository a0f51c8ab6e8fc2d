// The small text formatters every screen uses for titles, times, days, counts, names and
// initials; the maker of client-side ids; the currency and number-format choice lists.
// Texts are English in United States conventions whatever the device's language. Times are
// milliseconds since the epoch; 0 or none means there is no time.
import { numberFormats, type NumberFormat } from '../engine/types.ts';

const DAY = 86_400_000;
const MINUTE = 60_000;

type Time = number | null | undefined;

interface ZoneFormatters {
  /** "Jan 5, 2024" */
  readonly date: Intl.DateTimeFormat;
  /** "9:05 AM" */
  readonly time: Intl.DateTimeFormat;
}

// Keyed by zone name, "" for the device's own zone; made on first use, never dropped.
const zoneFormatters = new Map<string, ZoneFormatters>();

function formattersFor(zone = ''): ZoneFormatters {
  let found = zoneFormatters.get(zone);
  if (!found) {
    const timeZone = zone || undefined;
    found = {
      date: new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric', timeZone }),
      time: new Intl.DateTimeFormat('en-US', { hour: 'numeric', minute: '2-digit', hour12: true, timeZone }),
    };
    zoneFormatters.set(zone, found);
  }
  return found;
}

// "Jan 5" in the device's zone, for dates of the current year.
let monthDay: Intl.DateTimeFormat | null = null;

/** Titles and times hold only plain spaces (the formatter may put a narrow no-break one). */
function plainSpaces(text: string): string {
  return text.replace(/\s/g, ' ');
}

function startOfDay(time: number): number {
  const day = new Date(time);
  day.setHours(0, 0, 0, 0);
  return day.getTime();
}

/** "9:05 AM" in the zone (the device's when none). */
export function formatTime(time: number, zone?: string): string {
  return plainSpaces(formattersFor(zone).time.format(time));
}

/** "Untitled on Jan 5, 2024, 9:05 AM"; "Untitled" without a time. */
export function untitledTitle(time: Time, zone?: string): string {
  if (!time) return 'Untitled';
  return `Untitled on ${plainSpaces(formattersFor(zone).date.format(time))}, ${formatTime(time, zone)}`;
}

/** The trimmed title, or the untitled text of its creation time when it is blank or missing. */
export function displayTitle(title: string | null | undefined, createdAt: Time, zone?: string): string {
  return title?.trim() || untitledTitle(createdAt, zone);
}

/** "Jan 5", with ", 2023" when the local year differs from now's. */
export function shortDate(time: number, now: number): string {
  if (new Date(time).getFullYear() !== new Date(now).getFullYear()) {
    return plainSpaces(formattersFor().date.format(time));
  }
  monthDay ??= new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric' });
  return plainSpaces(monthDay.format(time));
}

/** "Today", "Yesterday" or the short date, comparing local calendar days. */
export function formatDay(time: Time, now: number = Date.now()): string {
  if (!time) return '';
  // A day of 23 or 25 hours (a daylight-saving change) still counts as one.
  const days = Math.round((startOfDay(now) - startOfDay(time)) / DAY);
  if (days === 0) return 'Today';
  if (days === 1) return 'Yesterday';
  return shortDate(time, now);
}

/** "Just now", "12m ago", "3h ago" within the local day, else the short date. */
export function formatRecent(time: Time, now: number = Date.now()): string {
  if (!time) return '';
  if (startOfDay(time) !== startOfDay(now)) return shortDate(time, now);
  const minutes = Math.trunc((now - time) / MINUTE);
  if (minutes < 1) return 'Just now';
  if (minutes < 60) return `${minutes}m ago`;
  return `${Math.trunc(minutes / 60)}h ago`;
}

/** "Today 9:05 AM", "Jan 5 9:05 AM". */
export function formatDayTime(time: number, now: number = Date.now()): string {
  return `${formatDay(time, now)} ${formatTime(time)}`;
}

/** Whole days from now to the time, a started day counting as one; never below 0. */
export function daysUntil(time: number, now: number = Date.now()): number {
  return Math.max(0, Math.ceil((time - now) / DAY));
}

/** "1 sheet", "3 sheets", "2 people". */
export function countText(n: number, noun: string, plural = `${noun}s`): string {
  return `${n} ${n === 1 ? noun : plural}`;
}

/** The first character (a whole code point) of the trimmed name, upper-cased; "?" when blank. */
export function initialOf(name: string | null | undefined): string {
  const first = name?.trim().codePointAt(0);
  return first === undefined ? '?' : String.fromCodePoint(first).toUpperCase();
}

/** "", "Ann", "Ann and Bo", "Ann, Bo and Cy". */
export function joinNames(names: readonly string[]): string {
  if (names.length <= 1) return names[0] ?? '';
  return `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
}

/** A new random version-4 UUID, lower case: the id of a sheet this client creates. */
export function newId(): string {
  return crypto.randomUUID();
}

export interface CurrencyChoice {
  /** ISO 4217. */
  readonly code: string;
  /** English, as the pickers show it. */
  readonly name: string;
}

function choices(rows: readonly (readonly [string, string])[]): readonly CurrencyChoice[] {
  return Object.freeze(rows.map(([code, name]) => Object.freeze({ code, name })));
}

/** The currencies the currency picker offers, in alphabetical order of the code. */
export const currencyChoices: readonly CurrencyChoice[] = choices([
  ['AED', 'UAE dirham'],
  ['ARS', 'Argentine peso'],
  ['AUD', 'Australian dollar'],
  ['BRL', 'Brazilian real'],
  ['CAD', 'Canadian dollar'],
  ['CHF', 'Swiss franc'],
  ['CLP', 'Chilean peso'],
  ['CNY', 'Chinese yuan'],
  ['COP', 'Colombian peso'],
  ['CZK', 'Czech koruna'],
  ['DKK', 'Danish krone'],
  ['EGP', 'Egyptian pound'],
  ['EUR', 'Euro'],
  ['GBP', 'British pound'],
  ['HKD', 'Hong Kong dollar'],
  ['HUF', 'Hungarian forint'],
  ['IDR', 'Indonesian rupiah'],
  ['ILS', 'Israeli shekel'],
  ['INR', 'Indian rupee'],
  ['ISK', 'Icelandic króna'],
  ['JPY', 'Japanese yen'],
  ['KRW', 'South Korean won'],
  ['MXN', 'Mexican peso'],
  ['MYR', 'Malaysian ringgit'],
  ['NOK', 'Norwegian krone'],
  ['NZD', 'New Zealand dollar'],
  ['PEN', 'Peruvian sol'],
  ['PHP', 'Philippine peso'],
  ['PKR', 'Pakistani rupee'],
  ['PLN', 'Polish złoty'],
  ['RON', 'Romanian leu'],
  ['SAR', 'Saudi riyal'],
  ['SEK', 'Swedish krona'],
  ['SGD', 'Singapore dollar'],
  ['THB', 'Thai baht'],
  ['TRY', 'Turkish lira'],
  ['TWD', 'New Taiwan dollar'],
  ['UAH', 'Ukrainian hryvnia'],
  ['USD', 'US dollar'],
  ['VND', 'Vietnamese đồng'],
  ['ZAR', 'South African rand'],
]);

/** The three number formats, each also the text pickers show (the third with a plain space). */
export const numberFormatChoices: readonly NumberFormat[] = numberFormats;
