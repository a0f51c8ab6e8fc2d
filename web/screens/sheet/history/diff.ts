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
 * The most cells of the table over the middle parts (4 bytes each, so 16 MB). A larger middle
 * (a rewrite of thousands of lines) is split in linear space until each part fits it.
 */
export const diffTableCells = 1 << 22;

/**
 * The lines of `before` and `after` as same, removed and added. Where both choices keep the
 * common lines equally many, removed lines come before added ones.
 *
 * The common first and last lines are taken first; the lines between them are matched through
 * a table of longest common subsequences. When that table would pass `diffTableCells`, the
 * middle is halved (Hirschberg) until each part's table fits: the result is still a longest
 * common subsequence, with each change's removed lines before its added ones, though where
 * several such subsequences exist it may keep another one than the whole table would.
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

  const s = a.slice(start, endA);
  const c = b.slice(start, endB);
  const out: DiffLine[] = a.slice(0, start).map((text) => ({ kind: 'same', text }));
  if ((s.length + 1) * (c.length + 1) <= diffTableCells) tableDiff(s, c, out);
  else splitDiff(s, c, out);
  for (const text of a.slice(endA)) out.push({ kind: 'same', text });
  return out;
}

/**
 * The table of longest common subsequences of two parts of l and u lines: cell e × (u + 1) + t
 * holds the length for the lines from e and from t on. One 32-bit cell per pair of lines.
 */
function lcsTable(l: number, u: number, equal: (e: number, t: number) => boolean): Uint32Array {
  const width = u + 1;
  const d = new Uint32Array((l + 1) * width);
  for (let e = l - 1; e >= 0; e--)
    for (let t = u - 1; t >= 0; t--)
      d[e * width + t] = equal(e, t)
        ? d[(e + 1) * width + t + 1]! + 1
        : Math.max(d[(e + 1) * width + t]!, d[e * width + t + 1]!);
  return d;
}

/** The middle parts through one table, removed before added where both keep as many common lines. */
function tableDiff(s: readonly string[], c: readonly string[], out: DiffLine[]): void {
  const l = s.length;
  const u = c.length;
  const width = u + 1;
  const d = lcsTable(l, u, (e, t) => s[e] === c[t]);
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
}

/** The middle parts of a diff too large for one table: matched lines found in linear space. */
function splitDiff(s: readonly string[], c: readonly string[], out: DiffLine[]): void {
  // Lines as numbers, so that each comparison is one integer test.
  const ids = new Map<string, number>();
  const idOf = (line: string) => {
    let id = ids.get(line);
    if (id === undefined) ids.set(line, (id = ids.size));
    return id;
  };
  const x = Int32Array.from(s, idOf);
  const y = Int32Array.from(c, idOf);
  const matches: number[] = [];
  matchLines(x, 0, x.length, y, 0, y.length, matches);

  let p = 0;
  let m = 0;
  const upTo = (nextP: number, nextM: number) => {
    for (; p < nextP; p++) out.push({ kind: 'removed', text: s[p]! });
    for (; m < nextM; m++) out.push({ kind: 'added', text: c[m]! });
  };
  for (let i = 0; i < matches.length; i += 2) {
    upTo(matches[i]!, matches[i + 1]!);
    out.push({ kind: 'same', text: s[p]! });
    p++;
    m++;
  }
  upTo(s.length, c.length);
}

/** Longest common subsequence lengths of x[lo, hi) against each prefix (or, backwards, suffix) of y[from, to). */
function lcsRow(
  x: Int32Array,
  lo: number,
  hi: number,
  y: Int32Array,
  from: number,
  to: number,
  backwards: boolean,
): Uint32Array {
  const n = to - from;
  let row = new Uint32Array(n + 1);
  let next = new Uint32Array(n + 1);
  for (let k = 0; k < hi - lo; k++) {
    const line = backwards ? x[hi - 1 - k] : x[lo + k];
    for (let j = 1; j <= n; j++) {
      const other = backwards ? y[to - j] : y[from + j - 1];
      next[j] = line === other ? row[j - 1]! + 1 : Math.max(row[j]!, next[j - 1]!);
    }
    [row, next] = [next, row];
  }
  return row;
}

/** Appends the pairs (index in x, index in y) of a longest common subsequence of x[lo, hi) and y[from, to), in order. */
function matchLines(
  x: Int32Array,
  lo: number,
  hi: number,
  y: Int32Array,
  from: number,
  to: number,
  matches: number[],
): void {
  const l = hi - lo;
  const u = to - from;
  if (l === 0 || u === 0) return;
  if ((l + 1) * (u + 1) <= diffTableCells) {
    const width = u + 1;
    const d = lcsTable(l, u, (e, t) => x[lo + e] === y[from + t]);
    let p = 0;
    let m = 0;
    while (p < l && m < u) {
      if (x[lo + p] === y[from + m]) {
        matches.push(lo + p, from + m);
        p++;
        m++;
      } else if (d[(p + 1) * width + m]! >= d[p * width + m + 1]!) p++;
      else m++;
    }
    return;
  }
  const mid = lo + (l >> 1);
  const head = lcsRow(x, lo, mid, y, from, to, false);
  const tail = lcsRow(x, mid, hi, y, from, to, true);
  let cut = 0;
  let best = -1;
  for (let k = 0; k <= u; k++) {
    const total = head[k]! + tail[u - k]!;
    if (total > best) {
      best = total;
      cut = k;
    }
  }
  matchLines(x, lo, mid, y, from, from + cut, matches);
  matchLines(x, mid, hi, y, from + cut, to, matches);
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
