import { beforeAll, describe, expect, it } from 'vitest';
import { loadEngineModule } from '../../../engine/module.ts';
import { baseOptions } from '../../../engine/testing/corpus.ts';
import { diffLines, versionDiff, type DiffLine } from './diff.ts';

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
