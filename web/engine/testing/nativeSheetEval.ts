// The native engine's command-line evaluator (engine/tools/sheet-eval), run on the same
// sheet and options as the face, to compare the two builds result for result.

import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import type { EngineOptions, SheetResult } from '../types.ts';

const repo = fileURLToPath(new URL('../../../', import.meta.url));

export function sheetEvalPath(): string {
  const candidates = [
    process.env.VORLIN_SHEET_EVAL,
    `${repo}build/native/engine/sheet-eval`,
    `${repo}build/wasm-native/engine/sheet-eval`,
  ];
  for (const c of candidates) if (c && existsSync(c)) return c;
  throw new Error('sheet-eval is not built: run scripts/tests/15-engine-wasm.sh first.');
}

/** The native result; with `edits`, the result of the second evaluation on one engine. */
export function nativeEvaluate(
  text: string,
  options: EngineOptions,
  edits: readonly (readonly [number, string])[] = [],
): SheetResult {
  const args = ['--options', JSON.stringify(options)];
  for (const [line, value] of edits) args.push('--edit', `${line}=${value}`);
  const out = execFileSync(sheetEvalPath(), args, { input: text, maxBuffer: 1 << 28 });
  return JSON.parse(out.toString('utf8')) as SheetResult;
}
