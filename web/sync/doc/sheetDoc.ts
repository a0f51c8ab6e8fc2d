// The shared document of one sheet: its text "body", its settings map "meta" and its own
// exchange rates "rates". Every read tolerates whatever another client may have stored;
// every write skips itself when it would change nothing, so no empty update goes out.
import * as Y from 'yjs';
import type { UnitKind, UnitSystem, UnitsPreference } from '../types.ts';

export type SheetDoc = Y.Doc;
export type CustomRates = Record<string, number>;

/** What a background read gives and a background write takes. */
export interface SheetContent {
  title: string;
  text: string;
  currency: string | null;
  rates: CustomRates;
  units: UnitsPreference | null;
}

/** The five unit kinds, in the order the per-kind record is written. */
export const unitKinds: readonly UnitKind[] = ['distance', 'length', 'weight', 'volume', 'temperature'];

/** Longest title kept, in UTF-16 code units (also applied when reading). */
export const titleLimit = 200;
/** Entries "rates" may hold before a new pair is refused. */
export const ratesLimit = 50;

const currencyPattern = /^[A-Z]{3}$/;
const rateKeyPattern = /^([A-Z]{3})\/([A-Z]{3})$/;

export function newSheetDoc(): SheetDoc {
  const doc = new Y.Doc();
  // Roots are made in a fixed order so every copy names them alike from the start.
  doc.getText('body');
  doc.getMap('meta');
  doc.getMap('rates');
  return doc;
}

export function sheetBody(doc: SheetDoc): Y.Text {
  return doc.getText('body');
}

export function sheetMeta(doc: SheetDoc): Y.Map<unknown> {
  return doc.getMap('meta');
}

export function sheetRates(doc: SheetDoc): Y.Map<unknown> {
  return doc.getMap('rates');
}

export function readBody(doc: SheetDoc): string {
  return sheetBody(doc).toString();
}

/** The title, cut to the limit: a peer may have stored a longer one. */
export function readTitle(doc: SheetDoc): string {
  const title = sheetMeta(doc).get('title');
  return typeof title === 'string' ? title.slice(0, titleLimit) : '';
}

export function writeTitle(doc: SheetDoc, title: string): void {
  const cut = title.slice(0, titleLimit);
  if (readTitle(doc) === cut) return;
  sheetMeta(doc).set('title', cut);
}

export function readCurrency(doc: SheetDoc): string | null {
  const code = sheetMeta(doc).get('currency');
  return typeof code === 'string' && currencyPattern.test(code) ? code : null;
}

export function writeCurrency(doc: SheetDoc, code: string): void {
  if (readCurrency(doc) === code) return;
  sheetMeta(doc).set('currency', code);
}

function isSystem(value: unknown): value is UnitSystem {
  return value === 'metric' || value === 'imperial';
}

export function readUnits(doc: SheetDoc): UnitsPreference | null {
  const stored = sheetMeta(doc).get('units');
  if (isSystem(stored)) return stored;
  if (typeof stored !== 'string') return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return null;
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return null;
  const record = parsed as Record<string, unknown>;
  const result = {} as Record<UnitKind, UnitSystem>;
  for (const kind of unitKinds) {
    const value = record[kind];
    if (!isSystem(value)) return null;
    result[kind] = value;
  }
  return result;
}

/** The stored text of a units preference: the plain word, or compact JSON in kind order. */
export function unitsText(units: UnitsPreference): string {
  if (typeof units === 'string') return units;
  const ordered: Partial<Record<UnitKind, UnitSystem>> = {};
  for (const kind of unitKinds) {
    if (units[kind] !== undefined) ordered[kind] = units[kind];
  }
  return JSON.stringify(ordered);
}

export function writeUnits(doc: SheetDoc, units: UnitsPreference | null): void {
  const meta = sheetMeta(doc);
  if (units === null) {
    if (meta.has('units')) meta.delete('units');
    return;
  }
  const text = unitsText(units);
  if (meta.get('units') === text) return;
  meta.set('units', text);
}

export function readRates(doc: SheetDoc): CustomRates {
  const rates: CustomRates = {};
  for (const [key, value] of sheetRates(doc).entries()) {
    const match = rateKeyPattern.exec(key);
    if (!match || match[1] === match[2]) continue;
    if (typeof value !== 'number' || !Number.isFinite(value) || value <= 0) continue;
    rates[key] = value;
  }
  return rates;
}

/** Sets or removes one pair; the reverse pair goes in the same transaction. */
export function writeRate(doc: SheetDoc, from: string, to: string, value: number | null): void {
  const rates = sheetRates(doc);
  const key = `${from}/${to}`;
  const reverse = `${to}/${from}`;
  doc.transact(() => {
    if (reverse !== key && rates.has(reverse)) rates.delete(reverse);
    if (value === null) {
      if (rates.has(key)) rates.delete(key);
      return;
    }
    if (rates.size < ratesLimit || rates.has(key)) {
      if (rates.get(key) !== value) rates.set(key, value);
    }
  });
}

/**
 * Subscribes to the document's updates with a handler that cannot break the others: Yjs
 * calls its update handlers in a row, and one that throws would skip the rest.
 */
export function onSheetUpdate(doc: SheetDoc, handler: (update: Uint8Array, origin: unknown) => void): () => void {
  const guarded = (update: Uint8Array, origin: unknown): void => {
    try {
      handler(update, origin);
    } catch (error) {
      console.error('sheet update handler failed', error);
    }
  };
  doc.on('update', guarded);
  return () => doc.off('update', guarded);
}
