import { describe, expect, it } from 'vitest';
import { sampleLine, sampleSheet } from './sampleSheet.ts';

describe('sampleSheet', () => {
  // [line, answer, author]
  const rows: [string, string, string | null][] = [
    ['// Sunday brunch', '', null],
    ['serves = 6', '6', null],
    ['flour 250 g × serves / 4', '375 g', 'Dagny'],
    ['milk 2 cups in ml', '473.18 ml', 'me'],
    ['9:30 am Toronto in Tokyo', '10:30 pm', 'Zofia'],
    ['room = 3.2 m × 4.5 m', '14.4 m²', 'Dagny'],
    ['design 40 h × 85 USD', '3,400.00 USD', 'me'],
    ['build 65 h × 85 USD', '5,525.00 USD', 'Zofia'],
    ['sum + 13% (tax)', '10,085.25 USD', 'me'],
    ['dinner 96 EUR @Dagny', '96.00 EUR', 'Dagny'],
    ['hotel 420 EUR @me', '420.00 EUR', null],
    ['today + 3 weeks', 'Fri, Nov 13', null],
    ['total in CAD', '13,917.65 CAD', null],
    ['ceil(walls / 10 m²) (cans)', '5', null],
  ];

  it('holds the fourteen rows in order, each joining to its line', () => {
    expect(sampleSheet.map((row) => [sampleLine(row), row.answer, row.author])).toEqual(rows);
  });

  it('joins row 14 with one blank before the comment', () => {
    const last = sampleSheet[13]!;
    expect(sampleLine(last)).toBe('ceil(walls / 10 m²) (cans)');
    expect(last.spans.at(-1)).toEqual(['c', '(cans)']);
  });

  it('types out rows 3 to 10 only, and marks the two mentions with their persons', () => {
    const typed = sampleSheet.flatMap((row, i) => (row.author ? [i + 1] : []));
    expect(typed).toEqual([3, 4, 5, 6, 7, 8, 9, 10]);
    expect(sampleSheet[9]!.spans.at(-1)).toEqual(['Dagny', '@Dagny']);
    expect(sampleSheet[10]!.spans.at(-1)).toEqual(['me', '@me']);
  });
});
