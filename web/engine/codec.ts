// The small values that cross into the module: units and number formats as integers, and
// `Rates` objects as ids. A `Rates` object gets one id per module instance (kept in a
// WeakMap), so the engine sees "the very same rates" exactly when the caller passes the
// very same object; the module's copy is freed when the object is collected.

import { FIELD, call, isCurrent, writeText, type Instance, type RawExports } from './module.ts';
import type { NumberFormat, Rates, UnitKind, UnitsPreference, UnitSystem } from './types.ts';
import { numberFormats, unitKinds } from './types.ts';

const UNIFORM = 1 << 5;

/** Bit k (in `unitKinds` order) set: that kind is imperial; bit 5: one system for all. */
export function encodeUnits(units: UnitsPreference): number {
  if (units === 'metric') return UNIFORM;
  if (units === 'imperial') return UNIFORM | 0x1f;
  let code = 0;
  unitKinds.forEach((kind, bit) => {
    if (units[kind] === 'imperial') code |= 1 << bit;
  });
  return code;
}

export function decodeUnits(code: number): UnitsPreference {
  const system = (bit: number): UnitSystem => ((code >> bit) & 1 ? 'imperial' : 'metric');
  if (code & UNIFORM) return system(0);
  const record = {} as Record<UnitKind, UnitSystem>;
  unitKinds.forEach((kind, bit) => {
    record[kind] = system(bit);
  });
  return Object.freeze(record);
}

export function encodeNumberFormat(format: NumberFormat): number {
  const index = numberFormats.indexOf(format);
  return index < 0 ? 0 : index;
}

interface RatesEntry {
  readonly generation: number;
  readonly id: number;
}

const ids = new WeakMap<object, RatesEntry>();
const release = new FinalizationRegistry<RatesEntry>((entry) => {
  if (!isCurrent(entry.generation)) return;
  try {
    call((x) => x.vorlin_rates_release(entry.id));
  } catch {
    // A defect here is reported by the next evaluation, which starts a fresh module.
  }
});

function registerId(rates: object, inst: Instance, id: number): number {
  const entry = { generation: inst.generation, id };
  ids.set(rates, entry);
  release.register(rates, entry);
  return id;
}

/** The module's id of `rates` (0 for none), copying them into the module on first use. */
export function ratesId(x: RawExports, inst: Instance, rates: Rates | null | undefined): number {
  if (!rates) return 0;
  const known = ids.get(rates);
  if (known && known.generation === inst.generation) return known.id;
  // A code holding the field separator is no currency code; dropping it keeps the others in step.
  const codes = Object.keys(rates.rates ?? {}).filter((code) => !code.includes(FIELD));
  const fields = [String(rates.base ?? ''), ...codes].join(FIELD);
  const valuesReserve = codes.length * 8 + 8;
  const length = writeText(x, fields, valuesReserve);
  // The buffer already holds room for the numbers after the text; asking for no more
  // gives its address without moving it.
  const scratch = x.vorlin_scratch(0);
  const valuesAt = (scratch + length + 7) & ~7;
  const values = new Float64Array(x.memory.buffer, valuesAt, codes.length);
  codes.forEach((code, k) => {
    const v = (rates.rates as Record<string, unknown>)[code];
    values[k] = typeof v === 'number' ? v : NaN;
  });
  const fetchedAt = typeof rates.fetchedAt === 'number' ? rates.fetchedAt : NaN;
  const id = x.vorlin_rates_new(length, valuesAt, codes.length, typeof rates.fetchedAt === 'number' ? 1 : 0, fetchedAt);
  return registerId(rates, inst, id);
}

/** Gives `rates` (made on this side from the module's own copy) the module's `id`. */
export function adoptRatesId(rates: Rates, inst: Instance, id: number): void {
  registerId(rates, inst, id);
}
