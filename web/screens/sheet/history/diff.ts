// Line changes between two versions of a sheet: common first and last lines, then a longest
// common subsequence of the lines between them; and the changed lines with their answers.
import { evaluateSheet } from '../../../engine/engine.ts';
import type { Answer, EngineOptions, LineResult } from '../../../engine/types.ts';

export interface DiffLine {
  readonly kind: 'same' | 'added' | 'removed';
  readonly text: string;
}

export interface VersionLine extends DiffLine {
  readonly answer: Answer | null;
  readonly line: LineResult | null;
}

/**
 * The lines of `before` and `after` as same, removed and added. Where both choices keep the
 * common lines equally many, removed lines come before added ones.
 */
export function diffLines(before: string, after: string): DiffLine[] {
  const b = after.split('\n');
  if (before === '') return b.map((text) => ({ kind: 'added', text }));
  const a = before.split('\n');

  let start = 0;
  while (start < a.length && start < b.length && a[start] === b[start]) start++;
  let endA = a.length;
  let endB = b.length;
  while (endA > start && endB > start && a[endA - 1] === b[endB - 1]) {
    endA--;
    endB--;
  }

  // d[e][t]: the longest common subsequence of s[e..] and c[t..], over the middle parts only.
  const s = a.slice(start, endA);
  const c = b.slice(start, endB);
  const l = s.length;
  const u = c.length;
  const width = u + 1;
  const d = new Uint32Array((l + 1) * width);
  for (let e = l - 1; e >= 0; e--) {
    for (let t = u - 1; t >= 0; t--) {
      d[e * width + t] =
        s[e] === c[t] ? d[(e + 1) * width + t + 1]! + 1 : Math.max(d[(e + 1) * width + t]!, d[e * width + t + 1]!);
    }
  }

  const out: DiffLine[] = a.slice(0, start).map((text) => ({ kind: 'same', text }));
  let p = 0;
  let m = 0;
  while (p < l || m < u) {
    if (p < l && m < u && s[p] === c[m]) {
      out.push({ kind: 'same', text: s[p]! });
      p++;
      m++;
    } else if (p < l && (m >= u || d[(p + 1) * width + m]! >= d[p * width + m + 1]!)) {
      out.push({ kind: 'removed', text: s[p]! });
      p++;
    } else {
      out.push({ kind: 'added', text: c[m]! });
      m++;
    }
  }
  for (const text of a.slice(endA)) out.push({ kind: 'same', text });
  return out;
}

/**
 * The version's lines with their answers: removed lines answered as the previous text
 * answered them, the others as the version does. Without a previous text every line is
 * "same"; an empty previous text makes every line "added". Each side is evaluated once.
 */
export function versionDiff(body: string, previous: string | null | undefined, options: EngineOptions): VersionLine[] {
  const now = evaluateSheet(body, options);
  const then = previous ? evaluateSheet(previous, options) : null;
  const lines: DiffLine[] =
    previous == null ? body.split('\n').map((text) => ({ kind: 'same', text })) : diffLines(previous, body);
  let newAt = 0;
  let oldAt = 0;
  return lines.map((diff) => {
    const line = (diff.kind === 'removed' ? then?.lines[oldAt] : now.lines[newAt]) ?? null;
    if (diff.kind !== 'added') oldAt++;
    if (diff.kind !== 'removed') newAt++;
    return { ...diff, answer: line?.answer ?? null, line };
  });
}
