import { beforeAll, describe, expect, it } from 'vitest';
import { loadEngineModule } from '../../../engine/module.ts';
import { baseOptions } from '../../../engine/testing/corpus.ts';
import { diffLines, diffTableCells, versionDiff, type DiffLine } from './diff.ts';

beforeAll(async () => {
  await loadEngineModule();
});

/** "=a", "-b", "+x" per line. */
const marks = (lines: readonly DiffLine[]): string[] =>
  lines.map((line) => ({ same: '=', removed: '-', added: '+' })[line.kind] + line.text);
const text = (...lines: string[]): string => lines.join('\n');

describe('diffLines', () => {
  it.each([
    ['a b c → a x c', text('a', 'b', 'c'), text('a', 'x', 'c'), ['=a', '-b', '+x', '=c']],
    ['"" → a b', '', text('a', 'b'), ['+a', '+b']],
    ['a b → ""', text('a', 'b'), '', ['-a', '-b', '+']],
    ['a b → b a', text('a', 'b'), text('b', 'a'), ['-a', '=b', '+a']],
    ['"" → ""', '', '', ['+']],
    ['unchanged', text('a', 'b'), text('a', 'b'), ['=a', '=b']],
    ['a line added at the end', text('a', 'b'), text('a', 'b', 'c'), ['=a', '=b', '+c']],
    ['the last line removed', text('a', 'b', 'c'), text('a', 'b'), ['=a', '=b', '-c']],
    ['a line added at the start', text('b', 'c'), text('a', 'b', 'c'), ['+a', '=b', '=c']],
    ['the first line removed', text('a', 'b', 'c'), text('b', 'c'), ['-a', '=b', '=c']],
    [
      'a changed middle between common ends, removed before added',
      text('head', 'p', 'q', 'tail'),
      text('head', 'r', 's', 'tail'),
      ['=head', '-p', '-q', '+r', '+s', '=tail'],
    ],
    [
      'the longest common run kept inside the middle',
      text('x', 'a', 'b', 'c', 'y'),
      text('z', 'a', 'c', 'b', 'w'),
      ['-x', '+z', '=a', '-b', '=c', '-y', '+b', '+w'],
    ],
    ['repeated lines at both ends', text('a', 'a', 'b'), text('a', 'b', 'b'), ['=a', '-a', '+b', '=b']],
  ])('%s', (_what, before, after, expected) => {
    expect(marks(diffLines(before, after))).toEqual(expected);
  });

  it('gives back the new text from its same and added lines, and the old from same and removed', () => {
    const before = text('rent 1200', 'food 300', '', 'total', 'x');
    const after = text('rent 1250', '', 'food 300', 'total', 'y', 'x');
    const lines = diffLines(before, after);
    const without = (kind: DiffLine['kind']) =>
      text(...lines.filter((line) => line.kind !== kind).map((line) => line.text));
    expect(without('removed')).toBe(after);
    expect(without('added')).toBe(before);
  });
});

describe('diffLines past the table bound', () => {
  /** The length of a longest common subsequence, by the plain table. */
  function lcsLength(a: readonly string[], b: readonly string[]): number {
    let row = new Uint32Array(b.length + 1);
    let next = new Uint32Array(b.length + 1);
    for (const line of a) {
      for (let j = 1; j <= b.length; j++)
        next[j] = line === b[j - 1] ? row[j - 1]! + 1 : Math.max(row[j]!, next[j - 1]!);
      [row, next] = [next, row];
    }
    return row[b.length]!;
  }
  /** Lines from a small alphabet, so that many subsequences tie. */
  function randomLines(count: number, seed: number): string[] {
    let state = seed;
    return Array.from({ length: count }, () => {
      state = (state * 1_103_515_245 + 12_345) % 2 ** 31;
      return `line ${state % 7}`;
    });
  }
  const changes = (lines: readonly DiffLine[]) => {
    // Each run of changes between same lines: its removed lines, then its added ones.
    let order = true;
    for (let i = 1; i < lines.length; i++)
      if (lines[i - 1]!.kind === 'added' && lines[i]!.kind === 'removed') order = false;
    return order;
  };

  it('keeps a longest common subsequence, removed before added, of a middle larger than the table', () => {
    const a = randomLines(2100, 7);
    const b = randomLines(2100, 11);
    expect((a.length + 1) * (b.length + 1)).toBeGreaterThan(diffTableCells);
    const lines = diffLines(a.join('\n'), b.join('\n'));
    const keep = (kind: DiffLine['kind']) => lines.filter((line) => line.kind !== kind).map((line) => line.text);
    expect(keep('added')).toEqual(a);
    expect(keep('removed')).toEqual(b);
    expect(lines.filter((line) => line.kind === 'same')).toHaveLength(lcsLength(a, b));
    expect(changes(lines)).toBe(true);
  });

  it('rewrites 10,000 lines in linear space: every old line removed before every new one', () => {
    const a = Array.from({ length: 10_000 }, (_, i) => `old ${i}`);
    const b = Array.from({ length: 10_000 }, (_, i) => `new ${i}`);
    const lines = diffLines(['head', ...a, 'tail'].join('\n'), ['head', ...b, 'tail'].join('\n'));
    expect(lines).toHaveLength(20_002);
    expect(lines[0]).toEqual({ kind: 'same', text: 'head' });
    expect(lines.slice(1, 10_001).every((line) => line.kind === 'removed')).toBe(true);
    expect(lines.slice(10_001, 20_001).every((line) => line.kind === 'added')).toBe(true);
    expect(lines.at(-1)).toEqual({ kind: 'same', text: 'tail' });
  });
});

describe('versionDiff', () => {
  const answers = (lines: ReturnType<typeof versionDiff>) =>
    lines.map((line) => `${line.kind} ${line.text} → ${line.answer?.text ?? '—'}`);

  it('answers removed lines as the previous text did and the others as the version does', () => {
    const previous = text('a = 2', 'b = a × 10', 'c = 1');
    const body = text('a = 3', 'b = a × 10', 'a + b');
    expect(answers(versionDiff(body, previous, baseOptions))).toEqual([
      'removed a = 2 → 2',
      'added a = 3 → 3',
      'same b = a × 10 → 30',
      'removed c = 1 → 1',
      'added a + b → 33',
    ]);
  });

  it('marks every line "same" without a previous text, and "added" with an empty one', () => {
    const body = text('a = 3', 'a × 2');
    expect(answers(versionDiff(body, null, baseOptions))).toEqual(['same a = 3 → 3', 'same a × 2 → 6']);
    expect(answers(versionDiff(body, '', baseOptions))).toEqual(['added a = 3 → 3', 'added a × 2 → 6']);
  });

  it('hands each line its whole line result', () => {
    const [line] = versionDiff('@ana 12 EUR for ben', null, baseOptions);
    expect(line?.line?.paidBy).toBe('ana');
    expect(line?.answer).toBe(line?.line?.answer);
  });
});
