// Reads the result buffer of engine/wasm/result_encoder.hpp into frozen records. A line
// the module marks as unchanged hands out the previous run's object itself, and a changed
// line whose spans or tag lists did not change takes those arrays over, so the work here
// follows what changed, not the size of the sheet.

import type {
  Answer,
  AnswerType,
  ErrorCode,
  LineError,
  LineKind,
  LineResult,
  PersonBalance,
  PersonTotal,
  SheetResult,
  Span,
  SpanType,
  SplitAmount,
  SplitSummary,
  TagTotal,
  Payment,
} from './types.ts';

const MAGIC = 0x564f524c;
const VERSION = 2;
const NONE = 0xffffffff;
// In place of a list's length: the previous result's list.
const SAME_LIST = 0xfffffffe;

// Header and line-record word positions, as in result_encoder.hpp.
const H = {
  magic: 0,
  version: 1,
  lineCount: 2,
  linesAt: 3,
  spansAt: 4,
  spanCount: 5,
  refsAt: 6,
  refCount: 7,
  streamAt: 8,
  streamLength: 9,
  numbersAt: 10,
  numberCount: 11,
  stringsAt: 12,
  stringCount: 13,
  poolAt: 14,
  poolLength: 15,
  words: 16,
} as const;

const L = {
  flags: 0,
  sameAs: 1,
  answerText: 2,
  answerValue: 3,
  answerUnit: 4,
  answerType: 5,
  errorCode: 6,
  errorMessage: 7,
  name: 8,
  paidBy: 9,
  spansStart: 10,
  spansCount: 11,
  tagsStart: 12,
  tagsCount: 13,
  forStart: 14,
  forCount: 15,
  words: 16,
} as const;

const FLAG_SAME = 1 << 4;
const FLAG_ANSWER = 1 << 5;
const FLAG_ERROR = 1 << 6;
const FLAG_SAME_SPANS = 1 << 7;
const FLAG_SAME_LISTS = 1 << 8;

// The engine's enumerations in their C++ order.
const lineKinds: readonly LineKind[] = ['empty', 'comment', 'people', 'settle', 'value', 'assignment', 'text', 'error'];
const answerTypes: readonly AnswerType[] = [
  'date',
  'time',
  'number',
  'percent',
  'money',
  'quantity',
  'duration',
  'payments',
];
const errorCodes: readonly ErrorCode[] = [
  'syntax',
  'unknown-name',
  'implicit-multiplication',
  'reserved-name',
  'incompatible',
  'domain',
  'no-value',
  'no-rates',
  'no-rate',
];
const spanTypes: readonly SpanType[] = [
  'comment',
  'tag',
  'person',
  'label',
  'keyword',
  'currency',
  'variable',
  'unit',
  'zone',
  'number',
  'date',
  'function',
];

const EMPTY: readonly never[] = Object.freeze([]);
// A leading U+FEFF in the pool is text, not a byte-order mark.
const utf16 = new TextDecoder('utf-16le', { ignoreBOM: true });

export class ResultFormatError extends Error {
  override name = 'ResultFormatError';
}

function pick<T>(table: readonly T[], index: number): T {
  const v = table[index];
  if (v === undefined) throw new ResultFormatError(`unknown code ${index} in the engine's result`);
  return v;
}

/**
 * Decodes the result at byte `at` (`words` 32-bit words) of `memory`. `previous` is the
 * previous run's lines of the same engine, which unchanged lines are taken from, and
 * `before` that run's whole result, whose unchanged lists of totals are taken over.
 */
export function decodeResult(
  memory: ArrayBuffer,
  at: number,
  words: number,
  previous: readonly LineResult[],
  before: SheetResult | null = null,
): SheetResult {
  const u32 = new Uint32Array(memory, at, words);
  if (words < H.words || u32[H.magic] !== MAGIC || u32[H.version] !== VERSION)
    throw new ResultFormatError("The engine's result is not in the expected form.");
  const i32 = new Int32Array(memory, at, words);
  const head = (k: number): number => u32[k] as number;

  const stringsAt = head(H.stringsAt);
  const stringCount = head(H.stringCount);
  // The whole pool becomes one string at once; each text is a cheap slice of it.
  const pool = utf16.decode(new Uint16Array(memory, at + head(H.poolAt) * 4, head(H.poolLength)));
  const strings: (string | undefined)[] = new Array(stringCount);
  const str = (id: number): string => {
    let s = strings[id];
    if (s !== undefined) return s;
    if (id >= stringCount) throw new ResultFormatError('string id out of range');
    const offset = u32[stringsAt + id * 2] as number;
    s = pool.slice(offset, offset + (u32[stringsAt + id * 2 + 1] as number));
    strings[id] = s;
    return s;
  };
  const optStr = (id: number): string | null => (id === NONE ? null : str(id));

  const numbersAt = at + head(H.numbersAt) * 4;
  const numberCount = head(H.numberCount);
  const numbers =
    numbersAt % 8 === 0
      ? new Float64Array(memory, numbersAt, numberCount)
      : new Float64Array(memory.slice(numbersAt, numbersAt + numberCount * 8));

  const refsAt = head(H.refsAt);
  const refStrings = (start: number, count: number): readonly string[] => {
    if (count === 0) return EMPTY;
    const list = new Array<string>(count);
    for (let k = 0; k < count; k++) list[k] = str(u32[refsAt + start + k] as number);
    return Object.freeze(list);
  };
  const refIndices = (start: number, count: number): readonly number[] => {
    if (count === 0) return EMPTY;
    const list = new Array<number>(count);
    for (let k = 0; k < count; k++) list[k] = u32[refsAt + start + k] as number;
    return Object.freeze(list);
  };

  const spansAt = head(H.spansAt);
  const spanLists = new Map<number, readonly Span[]>();
  const spansOf = (start: number, count: number): readonly Span[] => {
    if (count === 0) return EMPTY;
    const known = spanLists.get(start);
    if (known && known.length === count) return known;
    const list = new Array<Span>(count);
    for (let k = 0; k < count; k++) {
      const w = spansAt + (start + k) * 3;
      list[k] = Object.freeze({
        from: i32[w] as number,
        to: i32[w + 1] as number,
        type: pick(spanTypes, i32[w + 2] as number),
      });
    }
    const frozen = Object.freeze(list);
    spanLists.set(start, frozen);
    return frozen;
  };

  // Texts are interned, so equal answers have equal ids: lines with the same answer (a
  // sheet repeats many) share one frozen object.
  const answers = new Map<number, Answer>();
  const answerOf = (text: number, value: number, unit: number, type: number): Answer | null => {
    if (text === NONE) return null;
    const known = answers.get(text);
    if (known && known.value === str(value) && known.unit === optStr(unit) && known.type === answerTypes[type])
      return known;
    const made: Answer = Object.freeze({
      text: str(text),
      value: str(value),
      unit: optStr(unit),
      type: pick(answerTypes, type),
    });
    if (!known) answers.set(text, made);
    return made;
  };
  const errorOf = (code: number, message: number): LineError | null =>
    code === NONE ? null : Object.freeze({ code: pick(errorCodes, code), message: str(message) });

  // ---------------------------------------------------------------- lines
  const lineCount = head(H.lineCount);
  const linesAt = head(H.linesAt);
  const lines = new Array<LineResult>(lineCount);
  // Record fields are read in place: a helper closure per line cost more than the rest.
  for (let i = 0; i < lineCount; i++) {
    const r = linesAt + i * L.words;
    const flags = u32[r + L.flags] as number;
    const sameAs = u32[r + L.sameAs] as number;
    const before = sameAs === NONE ? undefined : previous[sameAs];
    if (flags & FLAG_SAME) {
      if (!before) throw new ResultFormatError('a line refers to a previous line that is not known');
      lines[i] = before;
      continue;
    }
    let spans: readonly Span[];
    if (flags & FLAG_SAME_SPANS) {
      if (!before) throw new ResultFormatError('a line refers to a previous line that is not known');
      spans = before.spans;
    } else {
      spans = spansOf(u32[r + L.spansStart]!, u32[r + L.spansCount]!);
    }
    let tags: readonly string[];
    let forList: readonly string[] | null;
    if (flags & FLAG_SAME_LISTS) {
      if (!before) throw new ResultFormatError('a line refers to a previous line that is not known');
      tags = before.tags;
      forList = before.for;
    } else {
      tags = refStrings(u32[r + L.tagsStart]!, u32[r + L.tagsCount]!);
      const forCount = u32[r + L.forCount]!;
      forList = forCount === NONE ? null : refStrings(u32[r + L.forStart]!, forCount);
    }
    lines[i] = Object.freeze({
      kind: pick(lineKinds, flags & 0xf),
      answer:
        flags & FLAG_ANSWER
          ? answerOf(u32[r + L.answerText]!, u32[r + L.answerValue]!, u32[r + L.answerUnit]!, u32[r + L.answerType]!)
          : null,
      error: flags & FLAG_ERROR ? errorOf(u32[r + L.errorCode]!, u32[r + L.errorMessage]!) : null,
      spans,
      name: optStr(u32[r + L.name]!),
      tags,
      paidBy: optStr(u32[r + L.paidBy]!),
      for: forList,
    });
  }

  // ---------------------------------------------------------------- totals and settle-up
  const streamAt = head(H.streamAt);
  const streamEnd = streamAt + head(H.streamLength);
  let p = streamAt;
  const next = (): number => {
    if (p >= streamEnd) throw new ResultFormatError("the engine's result ends too early");
    return u32[p++] as number;
  };
  const nextAnswer = (): Answer | null => {
    const text = next();
    const value = next();
    const unit = next();
    const type = next();
    return answerOf(text, value, unit, type);
  };
  const nextError = (): LineError | null => {
    const code = next();
    const message = next();
    return errorOf(code, message);
  };
  const nextIndices = (): readonly number[] => {
    const start = next();
    const count = next();
    return refIndices(start, count);
  };
  const nextAmount = (): SplitAmount => {
    const index = next();
    if (index >= numberCount) throw new ResultFormatError('number index out of range');
    const amount = numbers[index] as number;
    return Object.freeze({ amount, text: str(next()) });
  };

  // A list of the totals: the previous result's when the module says it is the same.
  const nextList = <T>(last: readonly T[] | undefined, item: () => T): readonly T[] => {
    const count = next();
    if (count === SAME_LIST) {
      if (!last) throw new ResultFormatError('a list refers to a previous result that is not known');
      return last;
    }
    const list = new Array<T>(count);
    for (let k = 0; k < count; k++) list[k] = item();
    return Object.freeze(list);
  };

  const tags = nextList<TagTotal>(before?.tags, () => {
    const tag = str(next());
    const tagLines = nextIndices();
    const total = nextAnswer();
    return Object.freeze({ tag, lines: tagLines, total, error: nextError() });
  });
  const people = nextList<PersonTotal>(before?.people, () => {
    const name = str(next());
    const personLines = nextIndices();
    const total = nextAnswer();
    return Object.freeze({ name, lines: personLines, total, error: nextError() });
  });
  let split: SplitSummary | null = null;
  if (next() === 1) {
    const currency = str(next());
    const total = nextAmount();
    const balances = nextList<PersonBalance>(before?.split?.people, () => {
      const name = str(next());
      const paid = nextAmount();
      const share = nextAmount();
      return Object.freeze({ name, paid, share, balance: nextAmount() });
    });
    const payments = nextList<Payment>(before?.split?.payments, () => {
      const from = str(next());
      const to = str(next());
      return Object.freeze({ from, to, amount: nextAmount() });
    });
    const splitLines = nextIndices();
    split = Object.freeze({
      currency,
      total,
      people: balances,
      payments,
      lines: splitLines,
      error: nextError(),
    });
  }

  return Object.freeze({
    lines: Object.freeze(lines),
    tags,
    people,
    split,
  });
}
