// The card's own look and words: its colours, the people's display names, its caption and
// the suggested file name of the PNG. Nothing here needs the engine, so the card can be drawn
// apart from the sheet's evaluation.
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
