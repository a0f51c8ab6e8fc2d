// Line tags across sheets: how many of the user's sheets use each #tag and what its lines
// come to together, for a period of edits. The engine does every sum: each sheet's tag
// totals, then one "sum in <currency>" over those totals.
import { evaluateSheet } from '../engine/engine.ts';
import { withSheetSettings } from '../engine/preferences.ts';
import type { Answer, CustomRates, EngineOptions, NumberFormat } from '../engine/types.ts';

/** This month, the last 30 days, or all time. */
export type Period = 'month' | '30d' | 'all';

/** A sheet whose line tags count: its text and its own currency and rates. */
export interface InsightSheet {
  readonly text: string;
  readonly currency: string | null;
  readonly rates: CustomRates | null;
}

export interface LineTagStat {
  /** Lower case, without "#". */
  readonly tag: string;
  /** Sheets in which the tag has a total entry. */
  readonly count: number;
  readonly total: Answer | null;
}

const thirtyDays = 30 * 24 * 60 * 60 * 1000;

/** The earliest edit time (ms) in the period; a month starts at midnight of its first day here. */
export function periodStart(period: Period, now: number = Date.now()): number {
  if (period === 'all') return 0;
  if (period === '30d') return now - thirtyDays;
  const today = new Date(now);
  return new Date(today.getFullYear(), today.getMonth(), 1).getTime();
}

// The engine reads numbers only with "." as decimal mark and "," between groups, whatever
// format it writes answers in: the totals to be added up are written that way, and only the
// sum is written in the user's format.
const readableFormat: NumberFormat = '1,234.56';

/** The user's line tags over these sheets, most used first, then alphabetically. */
export function lineTagStats(sheets: readonly InsightSheet[], options: EngineOptions): LineTagStat[] {
  const tags = new Map<string, { count: number; totals: Answer[] }>();
  for (const sheet of sheets) {
    const sheetOptions = { ...withSheetSettings(options, sheet.currency, sheet.rates), numberFormat: readableFormat };
    for (const { tag, total } of evaluateSheet(sheet.text, sheetOptions).tags) {
      let entry = tags.get(tag);
      if (!entry) tags.set(tag, (entry = { count: 0, totals: [] }));
      entry.count += 1;
      if (total) entry.totals.push(total);
    }
  }
  const stats = [...tags].map(([tag, { count, totals }]): LineTagStat => ({ tag, count, total: sum(totals, options) }));
  const collator = new Intl.Collator();
  return stats.sort((a, b) => b.count - a.count || collator.compare(a.tag, b.tag));
}

/**
 * The totals added up by the engine in the user's currency; when they cannot be, the one
 * total there is, written in the user's format; else none.
 */
function sum(totals: readonly Answer[], options: EngineOptions): Answer | null {
  if (totals.length === 0) return null;
  const lines = evaluateSheet([...totals.map((total) => total.text), `sum in ${options.currency}`], options).lines;
  const added = lines.at(-1)?.answer;
  if (added) return added;
  const [only] = totals;
  if (totals.length !== 1 || !only) return null;
  return options.numberFormat === readableFormat ? only : (lines[0]?.answer ?? only);
}
