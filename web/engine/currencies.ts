// The engine's currency tables, read once from the module, for the parts of the front end
// that must recognise currencies without evaluating (the fallback highlighter). They stay
// usable after a defect of the module: they are plain copies.

import { call, readOut } from './module.ts';

export interface CurrencySymbol {
  /** As written ("C$", "€"); tried in this order, longest first. */
  readonly symbol: string;
  /** The code it names; "$" stands for the default currency. */
  readonly code: string;
}

export interface CurrencyWord {
  /** Lower case ("euros"). */
  readonly word: string;
  readonly code: string;
}

export interface CurrencyTables {
  /** The accepted ISO 4217 codes, in alphabetical order. */
  readonly codes: readonly string[];
  /** The codes that are also English words: currencies only in capitals. */
  readonly wordCodes: readonly string[];
  readonly symbols: readonly CurrencySymbol[];
  readonly words: readonly CurrencyWord[];
}

const CURRENCY_TABLES = 8; // helpers.hpp

let tables: CurrencyTables | null = null;
let codeSet: ReadonlySet<string> = new Set();
let wordCodeSet: ReadonlySet<string> = new Set();

export function currencyTables(): CurrencyTables {
  if (tables) return tables;
  const out = call((x) => readOut(x, x.vorlin_helper(CURRENCY_TABLES, 0)));
  let p = 0;
  const count = (): number => Number(out[p++]);
  const texts = (n: number): string[] => out.slice(p, (p += n));
  const codes = texts(count());
  const wordCodes = texts(count());
  const symbols: CurrencySymbol[] = [];
  for (let n = count(); n > 0; n--) {
    const [symbol, code] = texts(2) as [string, string];
    symbols.push(Object.freeze({ symbol, code }));
  }
  const words: CurrencyWord[] = [];
  for (let n = count(); n > 0; n--) {
    const [word, code] = texts(2) as [string, string];
    words.push(Object.freeze({ word, code }));
  }
  tables = Object.freeze({
    codes: Object.freeze(codes),
    wordCodes: Object.freeze(wordCodes),
    symbols: Object.freeze(symbols),
    words: Object.freeze(words),
  });
  codeSet = new Set(codes);
  wordCodeSet = new Set(wordCodes);
  return tables;
}

/**
 * The ISO code a word names: the word itself when it is a code; else its upper-cased form
 * when that is a code that is not also an English word ("usd" → USD, "all" → none,
 * "ALL" → ALL); else null.
 */
export function toCurrencyCode(word: string): string | null {
  currencyTables();
  if (codeSet.has(word)) return word;
  const upper = word.toUpperCase();
  return codeSet.has(upper) && !wordCodeSet.has(upper) ? upper : null;
}
