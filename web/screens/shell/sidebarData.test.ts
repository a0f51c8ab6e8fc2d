import { describe, expect, it } from 'vitest';
import type { Tag, TrashItem } from '../../sync/types.ts';
import { ids, member, sheet } from '../testing/sheets.ts';
import { shownCount, sidebarModel } from './sidebarData.ts';

const tags: Tag[] = [
  { id: 'a', name: 'Trips', position: 0 },
  { id: 'b', name: 'Home', position: 1 },
];
const trash = [{ id: 't' } as TrashItem];

describe('sidebarModel', () => {
  it('counts shared as more than one member', () => {
    const model = sidebarModel(
      [sheet('solo'), sheet('pair', { members: [member('me'), member('ann')] }), sheet('none', { members: [] })],
      [],
      [],
    );
    expect(ids(model.shared)).toEqual(['pair']);
    expect(model.nav.find((row) => row.id === 'shared')?.count).toBe(1);
  });

  it('puts the newest pin first, equal times in list order', () => {
    const model = sidebarModel(
      [
        sheet('old', { pinnedAt: 10 }),
        sheet('unpinned', { openedAt: 50 }),
        sheet('new', { pinnedAt: 30 }),
        sheet('tie1', { pinnedAt: 20 }),
        sheet('tie2', { pinnedAt: 20 }),
      ],
      [],
      [],
    );
    expect(ids(model.pinned)).toEqual(['new', 'tie1', 'tie2', 'old']);
  });

  it('lists at most five recent sheets, never a pinned or unopened one, equal times in list order', () => {
    const model = sidebarModel(
      [
        sheet('never'),
        sheet('pinned', { pinnedAt: 5, openedAt: 99 }),
        sheet('o1', { openedAt: 10 }),
        sheet('o2', { openedAt: 60 }),
        sheet('o3', { openedAt: 40 }),
        sheet('o4a', { openedAt: 30 }),
        sheet('o4b', { openedAt: 30 }),
        sheet('o5', { openedAt: 20 }),
      ],
      [],
      [],
    );
    expect(ids(model.recent)).toEqual(['o2', 'o3', 'o4a', 'o4b', 'o5']);
  });

  it('moves a sheet pinned later from "Recent" to "Pinned"', () => {
    const opened = sheet('s', { openedAt: 10 });
    expect(ids(sidebarModel([opened], [], []).recent)).toEqual(['s']);
    const model = sidebarModel([{ ...opened, pinnedAt: 20 }], [], []);
    expect(ids(model.recent)).toEqual([]);
    expect(ids(model.pinned)).toEqual(['s']);
  });

  it('counts the navigation rows, "Tags" never', () => {
    const model = sidebarModel([sheet('x'), sheet('y', { members: [member('me'), member('bo')] })], tags, trash);
    expect(model.nav.map((row) => [row.label, row.to, row.count])).toEqual([
      ['All sheets', '/sheets', 2],
      ['Shared', '/shared', 1],
      ['Tags', '/tags', undefined],
      ['Trash', '/trash', 1],
    ]);
  });

  it('counts the sheets of each tag in tag order; a tag without sheets shows no count', () => {
    const model = sidebarModel([sheet('x', { tagIds: ['a'] }), sheet('y', { tagIds: ['a', 'gone'] })], tags, []);
    expect(model.tags.map((row) => [row.tag.name, row.count, shownCount(row.count)])).toEqual([
      ['Trips', 2, 2],
      ['Home', 0, null],
    ]);
  });

  it('takes lists without data as empty', () => {
    const model = sidebarModel(undefined, null, undefined);
    expect(model.nav.map((row) => shownCount(row.count))).toEqual([null, null, null, null]);
    expect([model.tags, model.pinned, model.recent, model.shared]).toEqual([[], [], [], []]);
  });
});
