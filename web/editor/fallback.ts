// Colouring a line without the engine, from fixed word tables and simple patterns, in the
// same kinds as the engine's spans (plus "operator"). Used for lines the engine gave no
// spans for, and for every line when an evaluation failed.
//
// Every scan here is a single forward pass: this runs on the path where the engine has
// just failed, so it must not take quadratic time on long runs of spaces or blank lines.
import { currencyTables, toCurrencyCode } from '../engine/currencies.ts';
import type { EditorSpan, EditorSpanKind } from './lineView.ts';

/** Tried in this order at each position. */
export const currencyPrefixes: readonly string[] = Object.freeze([
  'HK$',
  'US$',
  'C$',
  'CA$',
  'A$',
  'AU$',
  'NZ$',
  'S$',
  'NT$',
  'R$',
  'MX$',
  '$',
  '€',
  '£',
  '¥',
  '₩',
  '₹',
  '฿',
  '₫',
  '₱',
  '₪',
  'CHF',
]);

/** Matched as written or in lower case. */
export const unitWords: ReadonlySet<string> = new Set(
  (
    'mm cm m km in ft yd mi mile miles nmi g kg mg lb lbs oz ml mL l L cl dl gal gallon gallons cup cups pt ' +
    'pint pints qt tbsp tsp floz sec secs second seconds min mins minute minutes h hr hrs hour hours day days ' +
    'week weeks month months year years ms °C °F kph km/h mph m/s kn knot knots KB MB GB TB kB kb Mb Gb ha ' +
    'acre acres sq m² m³ km² ft² cm² mi² W kW kWh J kJ cal kcal Pa kPa bar psi am pm px nm cbm furlong ' +
    'furlongs carat carats KiB MiB GiB TiB'
  ).split(' '),
);

/** Matched in lower case. */
export const keywordWords: ReadonlySet<string> = new Set(
  (
    'in into to of as on off sum total prev avg average per each people today now tomorrow yesterday settle ' +
    'times mul multiplied divided plus minus subtract xor'
  ).split(' '),
);

/** Matched in lower case, and only when "(" follows at once. */
export const functionWords: ReadonlySet<string> = new Set(
  (
    'round floor ceil abs sqrt cbrt pow mod ln log exp fact sin cos tan asin acos atan min max median pmt fv ' +
    'pv compound tip tax arcsin arccos arctan root fromunix'
  ).split(' '),
);

const operatorChars = new Set(['+', '-', '*', '/', '^', '×', '÷', '=', '%']);

// ---------------------------------------------------------------- character classes

/** What a regular expression's \s matches. */
function isWhite(c: number): boolean {
  return (
    (c >= 0x09 && c <= 0x0d) ||
    c === 0x20 ||
    c === 0xa0 ||
    c === 0x1680 ||
    (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 ||
    c === 0x2029 ||
    c === 0x202f ||
    c === 0x205f ||
    c === 0x3000 ||
    c === 0xfeff
  );
}

/** Where a multi-line regular expression's ^ may stand after. */
function isLineTerminator(c: number): boolean {
  return c === 0x0a || c === 0x0d || c === 0x2028 || c === 0x2029;
}

function isDigit(c: number): boolean {
  return c >= 0x30 && c <= 0x39;
}

function isAsciiLetter(c: number): boolean {
  return (c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a);
}

function isExtendedLetter(c: number): boolean {
  return (c >= 0xc0 && c <= 0x24f && c !== 0xd7 && c !== 0xf7) || (c >= 0x4e00 && c <= 0x9fff);
}

function isWordChar(c: number): boolean {
  return isAsciiLetter(c) || isDigit(c) || c === 0x5f || isExtendedLetter(c);
}

/** The characters a name of an assignment is made of: ASCII letters, digits, "_" and spaces. */
function isNameChar(c: number): boolean {
  return isAsciiLetter(c) || isDigit(c) || c === 0x5f || c === 0x20;
}

function skipWhite(text: string, at: number): number {
  while (at < text.length && isWhite(text.charCodeAt(at))) at++;
  return at;
}

// ---------------------------------------------------------------- assignments

interface Assignment {
  readonly nameFrom: number;
  readonly nameTo: number;
  /** The position of the "=". */
  readonly equals: number;
}

/**
 * At `from`: optional white space, a name (an ASCII letter or "_", then letters, digits,
 * "_" or spaces, as few as possible), optional white space, then "=" not followed by "=".
 * `start` is where the name would begin, for a caller that looks further on a failure.
 */
function assignmentAt(text: string, from: number): { match: Assignment | null; start: number } {
  const start = skipWhite(text, from);
  const first = text.charCodeAt(start);
  if (!(isAsciiLetter(first) || first === 0x5f)) return { match: null, start };
  let end = start + 1;
  while (end < text.length && isNameChar(text.charCodeAt(end))) end++;
  // The fewest name characters after which only white space stands before the "=": the
  // run without its trailing spaces.
  let nameTo = end;
  while (nameTo > start + 1 && text.charCodeAt(nameTo - 1) === 0x20) nameTo--;
  const equals = skipWhite(text, end);
  if (text.charCodeAt(equals) !== 0x3d || text.charCodeAt(equals + 1) === 0x3d) return { match: null, start };
  return { match: { nameFrom: start, nameTo, equals }, start };
}

/** The first line start after position `at` (the text's length when there is none). */
function nextLineStart(text: string, at: number): number {
  for (let i = at; i < text.length; i++) if (isLineTerminator(text.charCodeAt(i))) return i + 1;
  return text.length + 1;
}

/** The lower-cased names assigned anywhere in the text (the leading white space may run over empty lines). */
export function assignedNames(text: string): Set<string> {
  const names = new Set<string>();
  let at = 0;
  while (at <= text.length) {
    const { match, start } = assignmentAt(text, at);
    if (match) {
      names.add(text.slice(match.nameFrom, match.nameTo).trim().toLowerCase());
      at = nextLineStart(text, match.equals);
    } else {
      // Every line start within the white space before `start` leads to the same failure.
      at = nextLineStart(text, start);
    }
  }
  return names;
}

// ---------------------------------------------------------------- line scanning

/** The end of a number at `at`, or -1. */
function numberEnd(text: string, at: number): number {
  let p = at;
  const digit = (k: number) => isDigit(text.charCodeAt(k));
  if (digit(p)) {
    p++;
    while (digit(p) || text.charCodeAt(p) === 0x2c) p++;
    if (text.charCodeAt(p) === 0x2e && digit(p + 1)) {
      p += 2;
      while (digit(p)) p++;
    }
  } else if (text.charCodeAt(p) === 0x2e && digit(p + 1)) {
    p += 2;
    while (digit(p)) p++;
  } else {
    return -1;
  }
  const e = text.charCodeAt(p);
  if (e === 0x65 || e === 0x45) {
    let q = p + 1;
    const sign = text.charCodeAt(q);
    if (sign === 0x2b || sign === 0x2d) q++;
    if (digit(q)) {
      q++;
      while (digit(q)) q++;
      p = q;
    }
  }
  if (text.charCodeAt(p) === 0x25) p++;
  return p;
}

/** The end of a word at `at`, or -1. */
function wordEnd(text: string, at: number): number {
  const first = text.charCodeAt(at);
  if (!(isAsciiLetter(first) || first === 0x5f || isExtendedLetter(first))) return -1;
  let p = at + 1;
  for (; p < text.length; p++) {
    const c = text.charCodeAt(p);
    if (!(isWordChar(c) || c === 0x2f || c === 0xb2 || c === 0xb3 || c === 0xb0)) break;
  }
  return p;
}

/** A name of several words, matched with any run of spaces or tabs between its words. */
type WordsName = readonly string[];

function wordsEnd(text: string, at: number, words: WordsName): number {
  let p = at;
  for (let k = 0; k < words.length; k++) {
    if (k > 0) {
      const gap = p;
      while (text.charCodeAt(p) === 0x20 || text.charCodeAt(p) === 0x09) p++;
      if (p === gap) return -1;
    }
    const word = words[k] as string;
    if (!text.startsWith(word, p)) return -1;
    p += word.length;
  }
  return p < text.length && isWordChar(text.charCodeAt(p)) ? -1 : p;
}

const wordsNamesOf = new WeakMap<ReadonlySet<string>, WordsName[]>();

/** The names holding a space, longest first, each as its words. */
function wordsNames(names: ReadonlySet<string>): WordsName[] {
  let list = wordsNamesOf.get(names);
  if (!list) {
    list = [...names]
      .filter((name) => name.includes(' '))
      .sort((a, b) => b.length - a.length)
      .map((name) => name.split(' ').filter((word) => word !== ''));
    wordsNamesOf.set(names, list);
  }
  return list;
}

function currencyCode(word: string): string | null {
  try {
    return toCurrencyCode(word);
  } catch {
    // The tables were never read and the module cannot give them now: no currency words.
    return null;
  }
}

/**
 * Reads the engine's currency tables now, so that the colouring keeps working after a
 * later defect of the module. Gives whether they are there.
 */
export function loadFallbackTables(): boolean {
  try {
    currencyTables();
    return true;
  } catch {
    return false;
  }
}

/** Whether a currency-like word ending at `end` stands where a currency may stand. */
export function inCurrencyPosition(spans: readonly EditorSpan[], text: string, end: number): boolean {
  const last = spans[spans.length - 1];
  if (last) {
    if (last.kind === 'number' || last.kind === 'label' || last.kind === 'unit') return true;
    if (last.kind === 'keyword') {
      const word = text.slice(last.from, last.to).toLowerCase();
      if (word === 'in' || word === 'to') return true;
    }
  }
  let p = skipWhite(text, end);
  if (text.charCodeAt(p) === 0x2e) p++;
  return isDigit(text.charCodeAt(p));
}

function isCapitals(word: string): boolean {
  return word === word.toUpperCase() && word !== word.toLowerCase();
}

const noNames: ReadonlySet<string> = new Set();

/** The coloured stretches of one line; `names` are the document's lower-cased variable names. */
export function fallbackSpans(text: string, names: ReadonlySet<string> = noNames): EditorSpan[] {
  const spans: EditorSpan[] = [];
  const add = (from: number, to: number, kind: EditorSpanKind) => spans.push({ from, to, kind });
  const multi = wordsNames(names);
  let at = 0;
  let afterValue = false;

  const { match } = assignmentAt(text, 0);
  if (match) {
    add(match.nameFrom, match.nameTo, 'variable');
    add(match.equals, match.equals + 1, 'operator');
    at = match.equals + 1;
  }

  scan: while (at < text.length) {
    const c = text.charCodeAt(at);
    if (c === 0x20 || c === 0x09) {
      at++;
      continue;
    }
    if (c === 0x2f && text.charCodeAt(at + 1) === 0x2f) {
      add(at, text.length, 'comment');
      break;
    }
    if (c === 0x28 && afterValue) {
      const close = text.indexOf(')', at + 1);
      const end = close < 0 ? text.length : close + 1;
      add(at, end, 'label');
      at = end;
      continue;
    }
    if ((c === 0x23 || c === 0x40) && isWordChar(text.charCodeAt(at + 1))) {
      let end = at + 2;
      while (end < text.length && (isWordChar(text.charCodeAt(end)) || text.charCodeAt(end) === 0x2d)) end++;
      add(at, end, c === 0x23 ? 'tag' : 'person');
      afterValue = true;
      at = end;
      continue;
    }
    for (const prefix of currencyPrefixes) {
      if (!text.startsWith(prefix, at)) continue;
      const end = at + prefix.length;
      const next = text.charCodeAt(end);
      if (prefix === 'CHF' && (isAsciiLetter(next) || isDigit(next) || next === 0x5f)) break;
      add(at, end, 'currency');
      afterValue = true;
      at = end;
      continue scan;
    }
    const numberTo = numberEnd(text, at);
    if (numberTo >= 0) {
      add(at, numberTo, 'number');
      afterValue = true;
      at = numberTo;
      continue;
    }
    for (const words of multi) {
      const end = wordsEnd(text, at, words);
      if (end < 0) continue;
      add(at, end, 'variable');
      afterValue = true;
      at = end;
      continue scan;
    }
    const wordTo = wordEnd(text, at);
    if (wordTo >= 0) {
      const word = text.slice(at, wordTo);
      const lower = word.toLowerCase();
      const callsFunction = functionWords.has(lower) && text.charCodeAt(wordTo) === 0x28;
      let kind: EditorSpanKind | null = null;
      if (currencyCode(word) !== null && (isCapitals(word) || inCurrencyPosition(spans, text, wordTo)))
        kind = 'currency';
      else if (keywordWords.has(lower)) kind = 'keyword';
      else if (names.has(lower)) kind = 'variable';
      else if (callsFunction) kind = 'function';
      else if (unitWords.has(word) || unitWords.has(lower)) kind = 'unit';
      if (kind) add(at, wordTo, kind);
      afterValue = !(keywordWords.has(lower) || callsFunction);
      at = wordTo;
      continue;
    }
    const sign = text[at] as string;
    if (operatorChars.has(sign)) {
      add(at, at + 1, 'operator');
      afterValue = false;
    } else {
      afterValue = c === 0x29;
    }
    at++;
  }
  return spans;
}
