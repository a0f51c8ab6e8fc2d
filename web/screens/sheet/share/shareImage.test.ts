import { beforeAll, describe, expect, it } from 'vitest';
import { evaluateSheet } from '../../../engine/engine.ts';
import { loadEngineModule } from '../../../engine/module.ts';
import { baseOptions } from '../../../engine/testing/corpus.ts';
import { member } from '../../testing/sheets.ts';
import { inZone } from '../../testing/zone.ts';
import { roleLabels } from './roles.ts';
import {
  displayNameFor,
  rowLabel,
  shareCardCaption,
  shareCardPalettes,
  shareImageBackgrounds,
  shareImageFileName,
  shareRows,
} from './shareImage.ts';

inZone('America/Toronto');

beforeAll(async () => {
  await loadEngineModule();
});

describe('rowLabel', () => {
  it.each([
    ['rent 1200 CAD // March', 'rent'],
    ['flour 250 g × 2 / 4', 'flour g'],
    ['Dinner 96 EUR @dagny for rafe, zofia', 'Dinner'],
    ['12 × 3', '12 × 3'],
    ['  7 + 8  ', '7 + 8'],
    ['hotel (2 nights) 240 eur #trip', 'hotel'],
    ['coffee $4.50 with Ann', 'coffee with Ann'],
    ['fuel 60 USD', 'fuel'],
    ['taxes 13% of total', 'taxes of total'],
    ['shared cab = 30 XYZ', 'shared cab'],
    ['before(open 5', 'before(open'],
    ['everything for me//note', 'everything'],
  ])('%s → %s', (line, label) => {
    expect(rowLabel(line)).toBe(label);
  });
});

describe('shareRows', () => {
  it('keeps the lines with answers but no total, sum or settle lines, and takes the last total', () => {
    const text = [
      'rent 1200 CAD // March',
      '',
      '// a comment',
      'groceries 80 CAD',
      'Total in CAD',
      'summary 5',
      'sum',
      'settle',
      'total 4 + 4',
      'tax (13%) 13% of 200',
    ].join('\n');
    const result = evaluateSheet(text, baseOptions);
    expect(shareRows(text, result)).toEqual({
      rows: [
        { label: 'rent', paidBy: null, for: null, value: '1,200.00' },
        { label: 'groceries', paidBy: null, for: null, value: '80.00' },
        { label: 'summary', paidBy: null, for: null, value: '5' },
      ],
      total: '8',
    });
  });

  it('carries the payer and payees, leaves out settle lines and gives no total without a total line', () => {
    const text = 'Dinner 96 EUR @dagny for rafe, zofia\nTaxi 20 EUR @me for dagny\nsettle up';
    const result = evaluateSheet(text, baseOptions);
    expect(result.lines[2]?.kind).toBe('settle');
    expect(shareRows(text, result)).toEqual({
      rows: [
        { label: 'Dinner', paidBy: 'dagny', for: ['rafe', 'zofia'], value: '96.00' },
        { label: 'Taxi', paidBy: 'ana', for: ['dagny'], value: '20.00' },
      ],
      total: null,
    });
  });

  it('counts a result line that is missing as one without an answer', () => {
    const text = 'a 1\nb 2';
    const result = evaluateSheet('a 1', baseOptions);
    expect(shareRows(text, result).rows.map((row) => row.label)).toEqual(['a']);
  });
});

describe('displayNameFor', () => {
  const members = [
    member('u1', { name: 'Dagny Taggart', username: 'Dagny' }),
    member('u2', { name: 'Rafe', username: null }),
  ];
  it.each([
    ['me', 'Ana', 'Ana'],
    ['ME', 'Ana', 'Ana'],
    ['me', null, 'me'],
    ['dagny', 'Ana', 'Dagny Taggart'],
    ['DAGNY', 'Ana', 'Dagny Taggart'],
    ['rafe', 'Ana', 'rafe'],
    ['zofia', 'Ana', 'zofia'],
  ])('%s (me = %s) → %s', (word, me, name) => {
    expect(displayNameFor(word, members, me)).toBe(name);
  });
});

describe('the card', () => {
  it.each([
    [1, 'CAD', null, '1 person · in CAD'],
    [3, 'EUR', null, '3 people · in EUR'],
    [2, 'USD', new Date(2024, 4, 6, 9).getTime(), '2 people · in USD · rates Yesterday'],
  ])('%d members in %s, rates of %s: %s', (count, currency, fetchedAt, caption) => {
    expect(shareCardCaption(count, currency, fetchedAt, new Date(2024, 4, 7, 12).getTime())).toBe(caption);
  });

  it.each([
    ['a/b:c', 'a-b-c.png'],
    ['C:\\trip\\costs', 'C--trip-costs.png'],
    ['Rent & “bills” · 2024?', 'Rent & “bills” · 2024?.png'],
  ])('saves %s as %s', (title, name) => {
    expect(shareImageFileName(title)).toBe(name);
  });

  it('has fixed colours of its own', () => {
    expect(shareCardPalettes.light).toEqual({
      page: '#fcfcfb',
      text: '#0b0b0b',
      secondary: '#52514e',
      border: '#e1e0d9',
      fill: '#f2f1ec',
    });
    expect(shareCardPalettes.dark.page).toBe('#1a1a19');
    expect(shareImageBackgrounds).toEqual({ light: '#f2f1ec', dark: '#0d0d0d' });
  });
});

describe('roleLabels', () => {
  it('names the two roles a member menu offers', () => {
    expect(roleLabels).toEqual({ editor: 'Can edit', viewer: 'Can view' });
  });
});
