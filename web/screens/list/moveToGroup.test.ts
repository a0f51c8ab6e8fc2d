import { describe, expect, it } from 'vitest';
import type { Tag } from '../../sync/types.ts';
import { sheet } from '../testing/sheets.ts';
import { movedToGroupText, planMoveToGroup } from './moveToGroup.ts';

const tags: Tag[] = [
  { id: 'A', name: 'A', position: 0 },
  { id: 'B', name: 'B', position: 1 },
  { id: 'C', name: 'C', position: 2 },
];

describe('planMoveToGroup', () => {
  it.each([
    ['[A, C] from A onto C', ['A', 'C'], 'A', 'C', ['C']],
    ['[A, C] from A onto B', ['A', 'C'], 'A', 'B', ['C', 'B']],
    ['[A] out of "Pinned" onto B only adds', ['A'], 'pinned', 'B', ['A', 'B']],
    ['[A, C] onto "No tag" removes every tag', ['A', 'C'], 'A', 'none', []],
    ['a deleted tag from "No tag" onto B stays', ['gone'], 'none', 'B', ['gone', 'B']],
  ])('%s', (_what, tagIds, from, to, after) => {
    expect(planMoveToGroup([sheet('s', { tagIds })], ['s'], from, to)).toEqual([{ id: 's', before: tagIds, after }]);
  });

  it.each([
    ['onto its own group', ['A', 'C'], 'A', 'A'],
    ['onto "Pinned"', ['A'], 'A', 'pinned'],
    ['out of "Pinned" onto a tag it has', ['A', 'B'], 'pinned', 'B'],
    ['onto "No tag" from "No tag"', [], 'none', 'none'],
  ])('changes nothing %s', (_what, tagIds, from, to) => {
    expect(planMoveToGroup([sheet('s', { tagIds })], ['s'], from, to)).toEqual([]);
  });

  it('plans the dragged sheets in the query order, skipping those that stay as they are', () => {
    const list = [
      sheet('one', { tagIds: ['A'] }),
      sheet('other', { tagIds: ['A'] }),
      sheet('two', { tagIds: ['A', 'B'] }),
      sheet('three', { tagIds: ['A'] }),
      sheet('same', { tagIds: ['B'] }),
    ];
    const plan = planMoveToGroup(list, ['three', 'same', 'two', 'one'], 'A', 'B');
    expect(plan.map((change) => [change.id, change.after])).toEqual([
      ['one', ['B']],
      ['two', ['B']],
      ['three', ['B']],
    ]);
    expect(movedToGroupText(plan.length, 'B', tags)).toBe('Moved 3 sheets to B');
  });
});

describe('movedToGroupText', () => {
  it.each([
    [1, 'C', tags, 'Moved 1 sheet to C'],
    [2, 'none', tags, 'Moved 2 sheets to No tag'],
    [1, 'X', tags, 'Moved 1 sheet to the tag'],
    [1, 'B', undefined, 'Moved 1 sheet to the tag'],
  ])('%d onto %s', (count, to, known, text) => {
    expect(movedToGroupText(count, to, known)).toBe(text);
  });
});
