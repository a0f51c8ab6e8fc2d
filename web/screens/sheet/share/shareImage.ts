// What the share image's card is made of: its rows and total from the sheet's text and
// result, short row labels, people's display names, the card's own colours, its caption and
// the suggested file name of the PNG.
import { toCurrencyCode } from '../../../engine/currencies.ts';
import type { SheetResult } from '../../../engine/types.ts';
import type { Member } from '../../../sync/types.ts';
import { countText, formatDay } from '../../../ui/format.ts';

export type ShareCardTheme = 'light' | 'dark';

export interface ShareCardPalette {
  /** The card's background. */
  readonly page: string;
  readonly text: string;
  readonly secondary: string;
  readonly border: string;
  /** The settle-up box. */
  readonly fill: string;
}

/** The card's colours, independent of the app's theme. */
export const shareCardPalettes: Readonly<Record<ShareCardTheme, ShareCardPalette>> = Object.freeze({
  light: Object.freeze({ page: '#fcfcfb', text: '#0b0b0b', secondary: '#52514e', border: '#e1e0d9', fill: '#f2f1ec' }),
  dark: Object.freeze({ page: '#1a1a19', text: '#ffffff', secondary: '#c3c2b7', border: '#2c2c2a', fill: '#222220' }),
});

/** Around the card, and the rendered image's background. */
export const shareImageBackgrounds: Readonly<Record<ShareCardTheme, string>> = Object.freeze({
  light: '#f2f1ec',
  dark: '#0d0d0d',
});

/** What "Settle up" shows for a sheet without a split. */
export const noSettleText = 'No line says who paid, so there’s nothing to settle.';

export interface ShareRow {
  readonly label: string;
  readonly paidBy: string | null;
  readonly for: readonly string[] | null;
  /** The answer's value, without its unit. */
  readonly value: string;
}

// The whole word, in any case: "Total in CAD" and "sum", not "summary".
const totalLine = /^\s*(?:total|sum)(?![\p{L}\p{N}_])/iu;
const summaryLine = /^\s*(?:total|sum|settle)(?![\p{L}\p{N}_])/iu;

/** The lines with answers, less settle lines and lines that begin with "total", "sum" or "settle"; the last "total" or "sum" line's value as the total. */
export function shareRows(text: string, result: SheetResult): { rows: ShareRow[]; total: string | null } {
  const rows: ShareRow[] = [];
  let total: string | null = null;
  text.split('\n').forEach((line, i) => {
    const entry = result.lines[i];
    const answer = entry?.answer;
    if (!entry || !answer) return;
    if (totalLine.test(line)) total = answer.value;
    if (entry.kind === 'settle' || summaryLine.test(line)) return;
    rows.push({ label: rowLabel(line), paidBy: entry.paidBy, for: entry.for, value: answer.value });
  });
  return { rows, total };
}

/** Words that hold one of these are amounts or calculation, not label. */
const calculation = /[0-9$€£¥=+*/×÷%^]/;

/** The words of the line that say what it is: no comment, payees, people, tags, brackets, numbers, signs or currencies. */
export function rowLabel(line: string): string {
  const words = line
    .replace(/\/\/.*$/s, '')
    .replace(/\sfor\s.*$/s, '')
    .replace(/[@#][A-Za-z0-9_-]+/g, '')
    .replace(/\([^)]*\)/g, '')
    .split(/\s+/)
    .filter(
      (word) => word !== '' && !calculation.test(word) && !/^[A-Z]{3}$/.test(word) && toCurrencyCode(word) === null,
    );
  return words.length > 0 ? words.join(' ') : line.trim();
}

/** "me" is my name; a member's username (any case) is their name; else the word as written. */
export function displayNameFor(
  word: string,
  members: readonly Pick<Member, 'name' | 'username'>[] | null | undefined,
  myName: string | null | undefined,
): string {
  const lower = word.toLowerCase();
  if (lower === 'me') return myName || word;
  return members?.find((member) => member.username?.toLowerCase() === lower)?.name ?? word;
}

/** "3 people · in EUR · rates Today"; the rates part only once the server's rates are loaded. */
export function shareCardCaption(
  memberCount: number,
  currency: string,
  ratesFetchedAt: number | null | undefined,
  now: number = Date.now(),
): string {
  const parts = [countText(memberCount, 'person', 'people'), `in ${currency}`];
  if (ratesFetchedAt != null) parts.push(`rates ${formatDay(ratesFetchedAt, now)}`);
  return parts.join(' · ');
}

/** The title with "/", "\" and ":" made "-", and ".png"; other characters stay. */
export function shareImageFileName(title: string): string {
  return `${title.replace(/[/\\:]/g, '-')}.png`;
}
