// What the editor draws at and under one line, made from the engine's result of that line.
import type { LineResult, SpanType, SplitAmount, SplitSummary } from '../engine/types.ts';

/** A span's kind: the engine's span types, and "operator", which only the fallback colouring gives. */
export type EditorSpanKind = SpanType | 'operator';

/** A coloured stretch of a line: offsets in UTF-16 code units, `to` exclusive. */
export interface EditorSpan {
  readonly from: number;
  readonly to: number;
  readonly kind: EditorSpanKind;
}

export interface AnswerView {
  readonly value: string;
  readonly unit: string | null;
  /** Drawn heavier: a "total" line. */
  readonly strong: boolean;
}

/** One payment under a settle line. */
export interface BelowRow {
  readonly label: string;
  readonly value: string;
  readonly unit: string;
}

export interface LineView {
  readonly answer: AnswerView | null;
  /** Present only on a settle line whose sheet has at least one payment. */
  readonly below?: readonly BelowRow[];
  /** The variable an assignment line sets. */
  readonly name: string | null;
  /** Absent when no line of the evaluation had an engine span: the fallback colouring applies. */
  readonly spans?: readonly EditorSpan[];
}

/** Maps a payer's or receiver's name to the name shown in a payment row. */
export type NameResolver = (name: string) => string;

export const identityResolver: NameResolver = (name) => name;

/** Engine span type → editor span kind. */
export const spanKinds: Readonly<Record<SpanType, EditorSpanKind>> = Object.freeze({
  number: 'number',
  currency: 'currency',
  unit: 'unit',
  variable: 'variable',
  keyword: 'keyword',
  function: 'function',
  zone: 'zone',
  date: 'date',
  tag: 'tag',
  person: 'person',
  label: 'label',
  comment: 'comment',
});

/** Lines whose answers may be strong: "total" or "sum" as the first word. */
export const totalLinePattern = /^\s*(?:total|sum)\b/i;
const sumWord = /\bsum\b/i;

/** A settle-up amount's text without its trailing currency code ("1,234.56 CAD" → "1,234.56"). */
export function amountText(amount: SplitAmount): string {
  const { text } = amount;
  if (!/[A-Z]{3}$/.test(text)) return text;
  return text.slice(0, -3).trimEnd();
}

function answerOf(result: LineResult, text: string): AnswerView | null {
  const { answer } = result;
  if (!answer) return null;
  return Object.freeze({
    value: answer.value,
    unit: answer.unit,
    strong: totalLinePattern.test(text) && !sumWord.test(text),
  });
}

function belowOf(result: LineResult, split: SplitSummary | null, resolve: NameResolver): BelowRow[] | undefined {
  if (result.kind !== 'settle' || !split || split.payments.length === 0) return undefined;
  return split.payments.map((payment) =>
    Object.freeze({
      label: `${resolve(payment.from)} → ${resolve(payment.to)}`,
      value: amountText(payment.amount),
      unit: split.currency,
    }),
  );
}

export function toLineView(
  result: LineResult,
  text: string,
  withSpans: boolean,
  split: SplitSummary | null,
  resolve: NameResolver,
): LineView {
  const view: { -readonly [K in keyof LineView]: LineView[K] } = {
    answer: answerOf(result, text),
    name: result.kind === 'assignment' ? result.name : null,
  };
  const below = belowOf(result, split, resolve);
  if (below) view.below = Object.freeze(below);
  if (withSpans)
    view.spans = Object.freeze(
      result.spans.map((span) => Object.freeze({ from: span.from, to: span.to, kind: spanKinds[span.type] })),
    );
  return Object.freeze(view);
}
