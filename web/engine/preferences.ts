// The screens' helpers for preferences, sheet settings, rate fields and unit-kind pickers.
// Each runs in the engine module, so the front end and the engine agree by construction.

import { adoptRatesId, decodeUnits, encodeNumberFormat, encodeUnits, ratesId } from './codec.ts';
import { FIELD, call, optionalField, readOptional, readOut, writeText } from './module.ts';
import type {
  Appearance,
  CustomRates,
  EngineOptions,
  LocaleFacts,
  NumberFormat,
  Preferences,
  Rates,
  UnitKind,
  UnitKindChoice,
  UnitsPreference,
  UnitSystem,
} from './types.ts';
import { numberFormats, unitKinds } from './types.ts';

// Operation numbers of engine/wasm/helpers.hpp.
const Op = {
  defaultPreferences: 0,
  unitsForRegion: 1,
  withSheetSettings: 2,
  parseRate: 3,
  formatRate: 4,
  unitKindSystem: 5,
  setUnitKind: 6,
  unitKindChoices: 7,
} as const;

function helper(op: number, fields: readonly (string | number)[]): string[] {
  return call((x) => {
    const length = writeText(x, fields.map(String).join(FIELD));
    return readOut(x, x.vorlin_helper(op, length));
  });
}

function field(out: readonly string[], k: number): string {
  const v = out[k];
  if (v === undefined) throw new Error('The engine gave an incomplete answer.');
  return v;
}

function numberFormatAt(out: readonly string[], k: number): NumberFormat {
  return numberFormats[Number(field(out, k))] ?? '1,234.56';
}

function kindIndex(kind: UnitKind): number {
  const k = unitKinds.indexOf(kind);
  return k < 0 ? 0 : k;
}

/** The preferences of a user who has saved none, from the device's locale. */
export function defaultPreferences(facts: LocaleFacts): Preferences {
  const out = helper(Op.defaultPreferences, [
    optionalField(facts.region),
    optionalField(facts.decimal),
    optionalField(facts.group),
  ]);
  return Object.freeze({
    currency: field(out, 0),
    units: decodeUnits(Number(field(out, 1))),
    numberFormat: numberFormatAt(out, 2),
    appearance: field(out, 3) as Appearance,
    accent: readOptional(out[4]),
    theme: readOptional(out[5]),
    notifySharedEdits: field(out, 6) === '1',
    sheetsView: readOptional(out[7]),
    updatedAt: Number(field(out, 8)),
  });
}

export function unitsForRegion(region: string): UnitsPreference {
  return decodeUnits(Number(field(helper(Op.unitsForRegion, [region]), 0)));
}

/**
 * The options of one sheet: the sheet's currency, its own rates merged into the options'
 * rates, and its units, where the sheet sets them. With nothing to apply, the very same
 * options object comes back; merged rates are a new `Rates` object on every call.
 */
export function withSheetSettings(
  options: EngineOptions,
  currency?: string | null,
  rates?: CustomRates | null,
  units?: UnitsPreference | null,
): EngineOptions {
  const out = call((x, inst) => {
    const id = ratesId(x, inst, options.rates);
    // A key holding the field separator is no "AAA/BBB" pair anyway; dropping it keeps
    // the pairs after it in step.
    const pairs = rates ? Object.entries(rates).filter(([key]) => !key.includes(FIELD)) : null;
    const fields: string[] = [
      String(options.currency ?? ''),
      String(encodeUnits(options.units)),
      String(encodeNumberFormat(options.numberFormat)),
      String(id),
      optionalField(currency),
      optionalField(units ? String(encodeUnits(units)) : null),
      optionalField(pairs ? String(pairs.length) : null),
    ];
    for (const [key, value] of pairs ?? []) fields.push(key, String(value));
    const length = writeText(x, fields.join(FIELD));
    const answer = readOut(x, x.vorlin_helper(Op.withSheetSettings, length));
    if (answer[0] === 'same') return null;
    const newId = Number(field(answer, 3));
    let merged: Rates | null = options.rates ?? null;
    if (newId !== id) {
      merged = newId === 0 ? null : describeRates(x, newId);
      if (merged) adoptRatesId(merged, inst, newId);
    }
    return { currency: field(answer, 1), units: Number(field(answer, 2)), rates: merged };
  });
  if (!out) return options;
  return Object.freeze({
    ...options,
    currency: out.currency,
    // Keep the caller's own units object when the sheet sets none.
    units: units ?? (encodeUnits(options.units) === out.units ? options.units : decodeUnits(out.units)),
    rates: out.rates,
  });
}

function describeRates(x: Parameters<Parameters<typeof call>[0]>[0], id: number): Rates {
  const fields = readOut(x, x.vorlin_rates_describe(id));
  const table: Record<string, number> = {};
  for (let k = 1; k + 1 < fields.length; k += 2) table[fields[k] as string] = Number(fields[k + 1]);
  return Object.freeze({ base: fields[0] ?? '', rates: Object.freeze(table) });
}

/** The rate typed into a rate field, or null when it is no positive finite number. */
export function parseRate(text: string): number | null {
  const v = readOptional(helper(Op.parseRate, [text])[0]);
  return v === null ? null : Number(v);
}

/** A rate as a rate field or list shows it. */
export function formatRate(rate: number, format: NumberFormat): string {
  return helper(Op.formatRate, [String(rate), encodeNumberFormat(format)])[0] ?? '';
}

export function unitKindSystem(units: UnitsPreference, kind: UnitKind): UnitSystem {
  return field(helper(Op.unitKindSystem, [encodeUnits(units), kindIndex(kind)]), 0) as UnitSystem;
}

export function setUnitKind(units: UnitsPreference, kind: UnitKind, system: UnitSystem): UnitsPreference {
  const out = helper(Op.setUnitKind, [encodeUnits(units), kindIndex(kind), system]);
  return decodeUnits(Number(field(out, 0)));
}

let choices: readonly UnitKindChoice[] | null = null;

/** The rows of every unit-kind picker, in order. */
export function unitKindChoices(): readonly UnitKindChoice[] {
  if (choices) return choices;
  const out = helper(Op.unitKindChoices, []);
  const rows: UnitKindChoice[] = [];
  for (let k = 0; k + 4 < out.length; k += 5)
    rows.push(
      Object.freeze({
        kind: out[k] as UnitKind,
        label: out[k + 1] as string,
        detail: out[k + 2] as string,
        metric: out[k + 3] as string,
        imperial: out[k + 4] as string,
      }),
    );
  choices = Object.freeze(rows);
  return choices;
}
