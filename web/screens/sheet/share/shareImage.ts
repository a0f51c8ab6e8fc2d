// What the share image's card is made of: its rows and total from the sheet's text and
// result and short row labels; with the card's own look and words (`shareCardLook.ts`).
import { toCurrencyCode } from '../../../engine/currencies.ts';
import type { SheetResult } from '../../../engine/types.ts';

export {
  displayNameFor,
  noSettleText,
  shareCardCaption,
  shareCardPalettes,
  shareImageBackgrounds,
  shareImageFileName,
  type ShareCardPalette,
  type ShareCardTheme,
} from './shareCardLook.ts';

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
