// The engine's WebAssembly module: loading it once, instantiating it, and the few raw
// calls the face makes. The compiled code is kept, so that a fresh instance can be made
// synchronously whenever the current one has met a defect (a trap or an abort inside the
// module leaves its memory and stack in an unknown state; nothing of it is reused).

import type * as NodeFs from 'node:fs/promises';

const wasmUrl = new URL('./generated/vorlin-engine.wasm', import.meta.url);
const glueUrl = new URL('./generated/vorlin-engine.js', import.meta.url);

/** The C functions of engine/wasm/exports.cpp as the instance exports them. */
export interface RawExports {
  readonly memory: WebAssembly.Memory;
  vorlin_scratch(bytes: number): number;
  vorlin_out_length(): number;
  vorlin_engine_new(): number;
  vorlin_engine_delete(handle: number): void;
  vorlin_engine_replace(handle: number, start: number, removed: number, inserted: number): number;
  vorlin_engine_evaluate(
    handle: number,
    fieldsLength: number,
    now: number,
    units: number,
    numberFormat: number,
    ratesId: number,
  ): number;
  vorlin_result_words(): number;
  vorlin_rates_new(
    fieldsLength: number,
    values: number,
    count: number,
    hasFetchedAt: number,
    fetchedAt: number,
  ): number;
  vorlin_rates_release(id: number): void;
  vorlin_rates_live(): number;
  vorlin_rates_describe(id: number): number;
  vorlin_helper(op: number, fieldsLength: number): number;
  vorlin_test_defect(): void;
}

type GlueFactory = (moduleArg: Record<string, unknown>) => Promise<unknown>;

interface Loaded {
  readonly compiled: WebAssembly.Module;
  readonly factory: GlueFactory;
}

/** One live instance; `generation` tells handles made on an older one apart. */
export interface Instance {
  readonly exports: RawExports;
  readonly generation: number;
}

let loaded: Loaded | null = null;
let loading: Promise<void> | null = null;
let current: Instance | null = null;
let generation = 0;

async function compileWasm(): Promise<WebAssembly.Module> {
  if (wasmUrl.protocol === 'file:') {
    // Node (tests, benchmarks): the asset sits beside this file. The module name is kept
    // out of the bundler's sight; the web build never takes this branch.
    const fsName = 'node:fs/promises';
    const fs = (await import(/* @vite-ignore */ fsName)) as typeof NodeFs;
    return WebAssembly.compile((await fs.readFile(wasmUrl)) as BufferSource);
  }
  const response = await fetch(wasmUrl);
  if (!response.ok) throw new Error(`The engine module could not be loaded (${response.status}).`);
  // Compile while the bytes arrive when the asset is served as WebAssembly.
  if (response.headers.get('content-type')?.startsWith('application/wasm')) {
    return WebAssembly.compileStreaming(response);
  }
  return WebAssembly.compile(await response.arrayBuffer());
}

/**
 * Loads and compiles the engine module; call once before the interface starts. Every
 * other function of the face needs it done.
 */
export function loadEngineModule(): Promise<void> {
  if (!loading) {
    loading = (async () => {
      const [compiled, glue] = await Promise.all([
        compileWasm(),
        import(/* @vite-ignore */ glueUrl.href) as Promise<{ default: GlueFactory }>,
      ]);
      loaded = { compiled, factory: glue.default };
      instance();
    })();
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}

export function engineModuleLoaded(): boolean {
  return loaded !== null;
}

/** The live instance, made now when there is none (first use, or after a defect). */
export function instance(): Instance {
  if (current) return current;
  if (!loaded) throw new Error('The engine module has not been loaded yet (loadEngineModule).');
  let made: WebAssembly.Instance | null = null;
  const { compiled } = loaded;
  const moduleArg: Record<string, unknown> = {
    instantiateWasm(
      imports: WebAssembly.Imports,
      done: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void,
    ) {
      made = new WebAssembly.Instance(compiled, imports);
      done(made, compiled);
      return made.exports;
    },
    // The engine prints nothing; a message here comes from a defect's abort.
    print: () => {},
    printErr: () => {},
  };
  // Instantiation and the runtime's start run synchronously inside the factory; its
  // promise only reports what already happened.
  loaded.factory(moduleArg).catch(() => {});
  if (!made || !(moduleArg as { calledRun?: boolean }).calledRun) throw new Error('The engine module did not start.');
  generation += 1;
  current = { exports: (made as WebAssembly.Instance).exports as unknown as RawExports, generation };
  return current;
}

/** Drops the current instance after a defect; the next use makes a fresh one. */
function discard(dead: Instance): void {
  if (current === dead) current = null;
}

export class EngineDefect extends Error {
  override name = 'EngineDefect';
}

/**
 * Runs `body` against the live instance. A failure inside the module is a defect: it
 * becomes a thrown Error, and the instance is dropped so that the next call works on a
 * fresh one.
 */
export function call<T>(body: (x: RawExports, inst: Instance) => T): T {
  const inst = instance();
  try {
    return body(inst.exports, inst);
  } catch (e) {
    discard(inst);
    if (e instanceof EngineDefect) throw e;
    const detail = e instanceof Error ? e.message : String(e);
    throw new EngineDefect(`The engine failed: ${detail}`, { cause: e });
  }
}

export function isCurrent(generationOf: number): boolean {
  return current !== null && current.generation === generationOf;
}

// ---------------------------------------------------------------- texts across the boundary

const encoder = new TextEncoder();
const utf8 = new TextDecoder();
export const FIELD = '\u001e';

/** Writes UTF-8 text into the scratch buffer; gives its length in bytes. */
export function writeText(x: RawExports, text: string, reserveAfter = 0): number {
  const capacity = text.length * 3 + reserveAfter + 8;
  const at = x.vorlin_scratch(capacity);
  const view = new Uint8Array(x.memory.buffer, at, capacity);
  return encoder.encodeInto(text, view).written;
}

/** The helper output left by the last call, as fields. */
export function readOut(x: RawExports, at: number): string[] {
  const length = x.vorlin_out_length();
  if (length === 0) return [];
  return utf8.decode(new Uint8Array(x.memory.buffer, at, length)).split(FIELD);
}

export function optionalField(value: string | null | undefined): string {
  return value === null || value === undefined ? '-' : `=${value}`;
}

export function readOptional(field: string | undefined): string | null {
  return field !== undefined && field.startsWith('=') ? field.slice(1) : null;
}

/** Test-only internals, under this one name. */
export const __test = Object.freeze({
  /** Makes the module meet a defect (a trap) on purpose. */
  forceDefect(): void {
    call((x) => x.vorlin_test_defect());
  },
  /** How many rates objects the module holds. */
  liveRates(): number {
    return call((x) => x.vorlin_rates_live());
  },
  /** The size of the module's memory in bytes. */
  memoryBytes(): number {
    return instance().exports.memory.buffer.byteLength;
  },
  generation(): number {
    return instance().generation;
  },
});
