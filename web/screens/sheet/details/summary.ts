// What the details panel works out of a sheet's result: the people behind the engine's
// names, the look of a balance, the sheet's own rate pairs, the day's rate of a pair, and the
// totals per tag in the sheet's currency. Every conversion and sum is an engine line; nothing
// here does arithmetic on money.
import { evaluateSheet } from '../../../engine/engine.ts';
import type { Answer, CustomRates, EngineOptions, NumberFormat, Rates, TagTotal } from '../../../engine/types.ts';
import { amountText } from '../../../editor/lineView.ts';
import type { SplitAmount } from '../../../engine/types.ts';
import type { Member } from '../../../sync/types.ts';

/** "me" is the member with my id; any other name is the first member whose username or name it is, any case. */
export function findMember(name: string, members: readonly Member[], myId: string | null | undefined): Member | null {
  const word = name.toLowerCase();
  if (word === 'me') return members.find((member) => myId != null && member.userId === myId) ?? null;
  return (
    members.find((member) => member.username?.toLowerCase() === word || (member.name ?? '').toLowerCase() === word) ??
    null
  );
}

/** How many `to` one `from` buys by the server's rates, or null without rates or a known rate. */
export function dayRate(day: Rates | null | undefined, from: string, to: string): number | null {
  if (!day) return null;
  const rate = (code: string): number | undefined => (code === day.base ? 1 : day.rates[code]);
  const a = rate(from);
  const b = rate(to);
  if (a === undefined || b === undefined || a === 0 || b === 0) return null;
  return b / a;
}

export interface RatePair {
  from: string;
  to: string;
  rate: number;
}

/** The sheet's own rates as pairs, in the map's order. */
export function customRatePairs(custom: CustomRates): RatePair[] {
  return Object.entries(custom).map(([key, rate]) => {
    const slash = key.indexOf('/');
    return { from: key.slice(0, slash), to: key.slice(slash + 1), rate };
  });
}

/** Above this a balance receives, below its negative it owes. */
export const balanceThreshold = 0.004;

export type BalanceTone = 'receives' | 'owes' | null;

/** A balance as the panel shows it: U+2212 for a minus, "+" before what the person receives. */
export function balanceView(balance: SplitAmount): { text: string; tone: BalanceTone } {
  const tone: BalanceTone =
    balance.amount > balanceThreshold ? 'receives' : balance.amount < -balanceThreshold ? 'owes' : null;
  let text = amountText(balance).replace(/^-/, '−');
  if (tone === 'receives' && !text.startsWith('+')) text = `+${text}`;
  return { text, tone };
}

/** The number in an answer's value text, read by the number format: digits, its decimal mark and a leading minus. */
export function amountOf(value: string, format: NumberFormat): number {
  const mark = format === '1,234.56' ? '.' : ',';
  const negative = /^\s*[−-]/.test(value);
  let digits = '';
  for (const char of value) {
    if (char >= '0' && char <= '9') digits += char;
    else if (char === mark) digits += '.';
  }
  const amount = Number(digits);
  if (!Number.isFinite(amount)) return 0;
  return negative ? -amount : amount;
}

export interface TagRow {
  tag: string;
  answer: Answer;
  amount: number;
}

export interface TagSummary {
  rows: TagRow[];
  /** Every row is money or a plain number. */
  money: boolean;
  total: Answer | null;
}

const isMoneyLike = (answer: Answer): boolean => answer.type === 'money' || answer.type === 'number';

/** The tags' totals in the panel's currency, largest first, and their sum, when all are money. */
export function tagSummary(tags: readonly TagTotal[], currency: string, options: EngineOptions): TagSummary {
  const rows: TagRow[] = [];
  for (const tag of tags) {
    if (!tag.total) continue;
    let answer = tag.total;
    if (isMoneyLike(answer)) {
      const converted = evaluateSheet([`${answer.text} in ${currency}`], options).lines[0]?.answer;
      if (converted) answer = converted;
    }
    rows.push({ tag: tag.tag, answer, amount: 0 });
  }
  const money = rows.every((row) => isMoneyLike(row.answer));
  if (!money) return { rows, money, total: null };
  for (const row of rows) row.amount = amountOf(row.answer.value, options.numberFormat);
  // A stable sort keeps equal amounts in the result's order.
  rows.sort((a, b) => b.amount - a.amount);
  let total: Answer | null = null;
  if (rows.length === 1) total = rows[0]!.answer;
  else if (rows.length > 1) {
    const lines = [...rows.map((row) => row.answer.text), `sum in ${currency}`];
    total = evaluateSheet(lines, options).lines.at(-1)?.answer ?? null;
  }
  return { rows, money, total };
}
