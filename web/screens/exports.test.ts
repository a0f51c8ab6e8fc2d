import { describe, expect, it } from 'vitest';
import type { Answer, LineResult, PersonTotal, TagTotal } from '../engine/types.ts';
import { makePrintDocument, sheetToMarkdown, sheetToText, type ExportResult } from './exports.ts';

const answerOf = (text: string): Answer => ({ text, value: text, unit: null, type: 'number' });
const noValue = { code: 'no-value', message: 'This line has no value.' } as const;

/** A result with these answers per line, tag totals and person totals (null: an error total). */
function result(
  answers: ReadonlyArray<string | null>,
  tags: ReadonlyArray<[string, string | null]> = [],
  people: ReadonlyArray<[string, string | null]> = [],
): ExportResult {
  const lines = answers.map((text): LineResult => ({
    kind: text === null ? 'text' : 'value',
    answer: text === null ? null : answerOf(text),
    error: null,
    spans: [],
    name: null,
    tags: [],
    paidBy: null,
    for: null,
  }));
  const total = (text: string | null) => ({
    lines: [0],
    total: text === null ? null : answerOf(text),
    error: text === null ? noValue : null,
  });
  return {
    lines,
    tags: tags.map(([tag, text]): TagTotal => ({ tag, ...total(text) })),
    people: people.map(([name, text]): PersonTotal => ({ name, ...total(text) })),
  };
}

const trip = {
  text: 'rent = 1200\nrent × 12\n\n// note\nfood 30 #food',
  result: result(
    ['1,200', '14,400', null, null, '30'],
    [
      ['food', '30'],
      ['broken', null],
    ],
  ),
};

describe('sheetToText', () => {
  it.each([
    [
      'answers in a column after the longest line, then the tag totals without error ones',
      'Trip',
      trip.text,
      trip.result,
      'Trip\n\nrent = 1200    = 1,200\nrent × 12      = 14,400\n\n// note\nfood 30 #food  = 30\n\nBy tag\n#food  30',
    ],
    [
      'no result: the lines unchanged, white space at the very end removed',
      'T',
      'a\n  \nb  \n\n',
      null,
      'T\n\na\n  \nb',
    ],
    ['an empty text and an empty title', '', '', null, 'Untitled'],
    ['a title of spaces kept', '  ', 'x', null, '  \n\nx'],
    [
      'a 60-unit line: answers at column 48, longer lines keep their length',
      'T',
      `${'a'.repeat(60)}\nshort\n${'b'.repeat(50)}`,
      result(['1', '2', '3']),
      `T\n\n${'a'.repeat(60)}  = 1\nshort${' '.repeat(43)}  = 2\n${'b'.repeat(50)}  = 3`,
    ],
    ['an astral letter counts two code units', 'T', '𝒳𝒳𝒳\nabcde', result(['1', '2']), 'T\n\n𝒳𝒳𝒳  = 1\nabcde   = 2'],
    ['a carriage return stays in its line', 'T', 'x\r\ny', result(['5', null]), 'T\n\nx\r  = 5\ny'],
    [
      'blank lines (no-break spaces, ideographic space) and empty answers get no answer',
      'T',
      '\u00a0\u00a0\n\u3000\nx\ny',
      result(['0', '0', '', '7']),
      'T\n\n\u00a0\u00a0\n\u3000\nx\ny   = 7',
    ],
    ['person totals are not part of it', 'T', 'lunch', result(['12'], [], [['Ann', '12']]), 'T\n\nlunch  = 12'],
    ['answers beyond the text’s lines are ignored', 'T', 'a', result(['1', '2']), 'T\n\na  = 1'],
  ])('%s', (_case, title, text, sheetResult, expected) => {
    expect(sheetToText(title, text, sheetResult)).toBe(expected);
  });
});

describe('sheetToMarkdown', () => {
  const header = '| Line | Answer |\n| --- | ---: |';
  it.each([
    [
      'one table per run of non-blank lines, cells escaped, the title not',
      'Costs | 2026',
      'a|b = 1\nc\\d\n\n\ne\nx\\|y',
      result(['1', null, null, null, '2|3', null]),
      `# Costs | 2026\n\n${header}\n| a\\|b = 1 | 1 |\n| c\\\\d |  |\n\n${header}\n| e | 2\\|3 |\n| x\\\\\\|y |  |\n`,
    ],
    [
      'three lines, two blank lines, one line: two tables; leading blank lines write nothing',
      'T',
      '\n\na\nb\nc\n\u00a0\n\r\nd',
      null,
      `# T\n\n${header}\n| a |  |\n| b |  |\n| c |  |\n\n${header}\n| d |  |\n`,
    ],
    ['an empty text', '', '', null, '# Untitled\n'],
    [
      'lines untrimmed, a carriage return kept',
      'T',
      '  x  \ny\r',
      null,
      `# T\n\n${header}\n|   x   |  |\n| y\r |  |\n`,
    ],
    [
      'tag totals, then person totals, error totals left out',
      'T',
      'lunch',
      result(
        ['12'],
        [
          ['food', '12'],
          ['broken', null],
        ],
        [
          ['Ann', '12'],
          ['Ben', null],
        ],
      ),
      `# T\n\n${header}\n| lunch | 12 |\n\n## By tag\n\n- #food: 12\n\n## By person\n\n- Ann: 12\n`,
    ],
    [
      'person totals without tag totals',
      'T',
      'lunch',
      result(['12'], [['broken', null]], [['Ann', '12']]),
      `# T\n\n${header}\n| lunch | 12 |\n\n## By person\n\n- Ann: 12\n`,
    ],
  ])('%s', (_case, title, text, sheetResult, expected) => {
    expect(sheetToMarkdown(title, text, sheetResult)).toBe(expected);
  });
});

describe('makePrintDocument', () => {
  it('keeps every line as written with its answer, and the totals that have one', () => {
    const sheet = result(
      ['1', null, null, null, '2'],
      [
        ['food', '12'],
        ['broken', null],
      ],
      [
        ['Ann', '12'],
        ['Ben', null],
      ],
    );
    expect(makePrintDocument('Trip', 'a|b\\c = 1\n\n  // note  \n\u00a0\nx\r', sheet)).toEqual({
      title: 'Trip',
      lines: [
        { text: 'a|b\\c = 1', answer: '1' },
        { text: '', answer: null },
        { text: '  // note  ', answer: null },
        { text: '\u00a0', answer: null },
        { text: 'x\r', answer: '2' },
      ],
      tags: [{ name: '#food', total: '12' }],
      people: [{ name: 'Ann', total: '12' }],
    });
  });

  it.each([
    [
      'no result',
      'T',
      'a\nb',
      null,
      {
        title: 'T',
        lines: [
          { text: 'a', answer: null },
          { text: 'b', answer: null },
        ],
      },
    ],
    ['an empty text and title', '', '', null, { title: 'Untitled', lines: [{ text: '', answer: null }] }],
    ['a title of spaces', '   ', 'a', result([]), { title: '   ', lines: [{ text: 'a', answer: null }] }],
  ])('%s', (_case, title, text, sheetResult, expected) => {
    expect(makePrintDocument(title, text, sheetResult)).toEqual({ tags: [], people: [], ...expected });
  });
});
