// The engine's entry points for the front end: `createEngine` and `evaluateSheet`, over
// the WebAssembly module.
//
// Per evaluation only the lines that changed since the engine's previous call cross into
// the module (the common prefix and suffix stay there), and the result comes back as one
// buffer whose unchanged lines are the previous call's objects (decode.ts).

import { encodeNumberFormat, encodeUnits, ratesId } from './codec.ts';
import { decodeResult } from './decode.ts';
import { FIELD, call, isCurrent, optionalField, writeText, type RawExports } from './module.ts';
import type { Engine, EngineOptions, LineResult, Sheet, SheetResult } from './types.ts';

/** A sheet's text cut at each line feed and each carriage return plus line feed. */
export function splitSheet(text: string): string[] {
  return text.split(/\r?\n/);
}

// The module instance is named by its generation only: holding the instance itself would
// keep a dead one's memory alive after a defect.
interface Handle {
  readonly generation: number;
  readonly id: number;
}

/** Frees an engine's side in the module, unless that module is gone already. */
function deleteHandle(handle: Handle): void {
  if (!isCurrent(handle.generation)) return;
  call((x) => x.vorlin_engine_delete(handle.id));
}

const engines = new FinalizationRegistry<Handle>((handle) => {
  try {
    deleteHandle(handle);
  } catch {
    // A defect here is reported by the next evaluation, which starts a fresh module.
  }
});

/** Sends lines [start, start + removed) → `inserted` into the module's copy. */
function replaceLines(
  x: RawExports,
  id: number,
  start: number,
  removed: number,
  lines: readonly string[],
  from: number,
  count: number,
): void {
  let units = 0;
  for (let k = 0; k < count; k++) units += (lines[from + k] as string).length;
  const at = x.vorlin_scratch(count * 4 + units * 2 + 8);
  const memory = x.memory.buffer;
  const lengths = new Uint32Array(memory, at, count);
  const chars = new Uint16Array(memory, at + count * 4, units);
  let p = 0;
  for (let k = 0; k < count; k++) {
    const line = lines[from + k] as string;
    lengths[k] = line.length;
    for (let c = 0; c < line.length; c++) chars[p++] = line.charCodeAt(c);
  }
  if (!x.vorlin_engine_replace(id, start, removed, count)) throw new Error('The engine refused a change of lines.');
}

class ModuleEngine implements Engine {
  #handle: Handle | null = null;
  #lines: readonly string[] = [];
  #results: readonly LineResult[] = [];
  #result: SheetResult | null = null;

  evaluate(sheet: Sheet, options: EngineOptions): SheetResult {
    const lines: readonly string[] = typeof sheet === 'string' ? splitSheet(sheet) : [...sheet];
    return call((x, inst) => {
      let handle = this.#handle;
      if (!handle || handle.generation !== inst.generation) {
        // First use, or the module was started afresh after a defect: a new engine there,
        // which knows none of the lines yet.
        handle = { generation: inst.generation, id: x.vorlin_engine_new() };
        if (this.#handle) engines.unregister(this);
        this.#handle = handle;
        engines.register(this, handle, this);
        this.#lines = [];
        this.#results = [];
        this.#result = null;
      }
      const before = this.#lines;
      let prefix = 0;
      const shorter = Math.min(before.length, lines.length);
      while (prefix < shorter && before[prefix] === lines[prefix]) prefix++;
      let suffix = 0;
      while (suffix < shorter - prefix && before[before.length - 1 - suffix] === lines[lines.length - 1 - suffix])
        suffix++;
      const removed = before.length - prefix - suffix;
      const inserted = lines.length - prefix - suffix;
      if (removed > 0 || inserted > 0) replaceLines(x, handle.id, prefix, removed, lines, prefix, inserted);
      // The engine now holds `lines`, whatever happens below.
      this.#lines = lines;

      // Rates go in first: copying new ones uses the same scratch buffer as the fields.
      const rates = ratesId(x, inst, options.rates);
      const fields = [String(options.currency ?? ''), String(options.timeZone ?? ''), optionalField(options.me)].join(
        FIELD,
      );
      const fieldsLength = writeText(x, fields);
      const at = x.vorlin_engine_evaluate(
        handle.id,
        fieldsLength,
        typeof options.now === 'number' ? options.now : NaN,
        encodeUnits(options.units),
        encodeNumberFormat(options.numberFormat),
        rates,
      );
      if (!at) throw new Error('The engine lost its state.');
      const result = decodeResult(x.memory.buffer, at, x.vorlin_result_words(), this.#results, this.#result);
      this.#results = result.lines;
      this.#result = result;
      return result;
    });
  }

  /** Frees the module's side now; the next evaluation starts a fresh one. */
  release(): void {
    const handle = this.#handle;
    if (!handle) return;
    this.#handle = null;
    engines.unregister(this);
    deleteHandle(handle);
  }
}

/** A new engine with empty caches and no memory of a previous run. */
export function createEngine(): Engine {
  return new ModuleEngine();
}

/** A one-shot evaluation by a fresh engine. */
export function evaluateSheet(sheet: Sheet, options: EngineOptions): SheetResult {
  const engine = new ModuleEngine();
  const result = engine.evaluate(sheet, options);
  engine.release();
  return result;
}
