// The first lines of a sheet with their answers, for a sheet card.
import { evaluateSheet } from '../engine/engine.ts';
import type { EngineOptions } from '../engine/types.ts';

export interface CardLine {
  /** The line as written. */
  readonly text: string;
  /** The text of its answer, or null. */
  readonly answer: string | null;
}

export const cardLineCount = 3;

/**
 * The first three lines that are neither blank nor "//" comments, evaluated as a sheet of
 * their own by a fresh engine (a variable set on a dropped line is unknown here).
 */
export function cardLines(text: string, options: EngineOptions): CardLine[] {
  const kept: string[] = [];
  for (const line of text.split('\n')) {
    const trimmed = line.trim();
    if (trimmed === '' || trimmed.startsWith('//')) continue;
    kept.push(line);
    if (kept.length === cardLineCount) break;
  }
  if (kept.length === 0) return [];
  const result = evaluateSheet(kept, options);
  return kept.map((line, i) => ({ text: line, answer: result.lines[i]?.answer?.text ?? null }));
}
