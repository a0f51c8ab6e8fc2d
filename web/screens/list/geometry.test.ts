import { describe, expect, it } from 'vitest';
import { gridTemplate, tableColumns } from './columns.ts';
import { autoScrollDelta } from './pointer.ts';
import { boxBetween, overlaps } from './useMarqueeSelection.ts';

describe('tableColumns', () => {
  it.each([
    [479, ['select', 'name', 'edited']],
    [480, ['select', 'name', 'people', 'edited']],
    [599, ['select', 'name', 'people', 'edited']],
    [600, ['select', 'name', 'tags', 'people', 'edited']],
    [799, ['select', 'name', 'tags', 'people', 'edited']],
    [800, ['select', 'name', 'tags', 'people', 'created', 'edited']],
  ])('%d px: %j', (width, columns) => {
    expect(tableColumns(width)).toEqual(columns);
  });

  it('gives the name the rest', () => {
    expect(gridTemplate(tableColumns(800))).toBe('36px minmax(0, 1fr) 160px 140px 110px 110px');
  });
});

describe('the marquee box', () => {
  const row = { left: 0, top: 40, width: 500, height: 40 };

  it.each([
    ['crossing the row', { x: 10, y: 10 }, { x: 20, y: 41 }, true],
    ['ending on its top edge', { x: 10, y: 10 }, { x: 20, y: 40 }, false],
    ['starting on its bottom edge', { x: 10, y: 80 }, { x: 20, y: 120 }, false],
    ['drawn upwards into it', { x: 10, y: 120 }, { x: 20, y: 79 }, true],
    ['beside it', { x: 500, y: 50 }, { x: 600, y: 60 }, false],
  ])('%s: %s', (_what, a, b, hit) => {
    expect(overlaps(boxBetween(a, b), row)).toBe(hit);
  });
});

describe('autoScrollDelta', () => {
  const view = { top: 100, bottom: 500 };
  it.each([
    [50, -12],
    [131, -12],
    [132, 0],
    [468, 0],
    [469, 12],
    [700, 12],
  ])('pointer at %d: %d', (y, delta) => {
    expect(autoScrollDelta(y, view)).toBe(delta);
  });
});
