import { afterEach, describe, expect, it } from 'vitest';
import { queryClient, queryKeys } from '../../sync/cache.ts';
import type { Me, Preferences, Tag } from '../../sync/types.ts';
import { ids, member, sheet } from '../testing/sheets.ts';
import { groupSheets, sheetSorts, sortSheets, visibleOrder } from './order.ts';
import {
  defaultSheetsView,
  emptySheetsTexts,
  otherMembers,
  sheetListModel,
  sheetsViewOf,
  type SheetListInput,
  type SheetsView,
} from './view.ts';

const tags: Tag[] = [
  { id: 'A', name: 'Alpha', position: 0 },
  { id: 'B', name: 'Beta', position: 1 },
];

// In the sheets query's order.
const sheets = [
  sheet('ab', { title: 'Budget', tagIds: ['A', 'B'], editedAt: 40, openedAt: 5, createdAt: 30 }),
  sheet('pin', { title: 'Pinned one', tagIds: ['A'], pinnedAt: 9, editedAt: 10, createdAt: 20 }),
  sheet('gone', { title: 'Old trip', tagIds: ['deleted'], editedAt: 30, openedAt: 7, createdAt: 10 }),
  sheet('shared', {
    title: 'Flat',
    ownerId: 'ann',
    role: 'editor',
    locked: true,
    members: [member('ann', { role: 'owner' }), member('me')],
    editedAt: 20,
    createdAt: 40,
  }),
];

const view = (fields: Partial<SheetsView> = {}): SheetsView => ({ ...defaultSheetsView, ...fields });
const model = (fields: Partial<SheetListInput> = {}) =>
  sheetListModel({ sheets, tags, scope: 'all', view: view(), userId: 'me', ...fields });
const grouped = (m: ReturnType<typeof model>) => m.groups.map((g) => [g.label, ids(g.sheets)]);

describe('filter, sort and group', () => {
  it('groups by tag by default: pinned only under "Pinned", two tags under both, a deleted tag under "No tag"', () => {
    const m = model();
    expect(m.title).toBe('All sheets');
    expect(m.grouping).toBe('tag');
    expect(grouped(m)).toEqual([
      ['Pinned', ['pin']],
      ['Alpha', ['ab']],
      ['Beta', ['ab']],
      ['No tag', ['gone', 'shared']],
    ]);
    expect(m.groups.map((g) => [g.key, g.icon])).toEqual([
      ['pinned', 'pin'],
      ['A', null],
      ['B', null],
      ['none', null],
    ]);
    // The header counts each sheet once.
    expect(m.sheets).toHaveLength(4);
    expect(m.emptyText).toBeNull();
  });

  it('sorts by the view: newest edit first by default', () => {
    expect(ids(model().sheets)).toEqual(['ab', 'gone', 'shared', 'pin']);
    expect(ids(model({ view: view({ sort: 'created' }) }).sheets)).toEqual(['shared', 'ab', 'pin', 'gone']);
  });

  it('puts never-opened sheets last under "Last opened", in query order', () => {
    expect(ids(model({ view: view({ sort: 'opened' }) }).sheets)).toEqual(['gone', 'ab', 'pin', 'shared']);
  });

  it('sorts every untitled sheet as "Untitled" under "Name", the older first', () => {
    const list = [
      sheet('zed', { title: 'Zed' }),
      sheet('newer', { title: '', createdAt: 200 }),
      sheet('older', { title: '   ', createdAt: 100 }),
      sheet('apple', { title: 'apple' }),
      sheet('ulm', { title: 'Ulm' }),
    ];
    expect(ids(sortSheets(list, 'name'))).toEqual(['apple', 'ulm', 'older', 'newer', 'zed']);
  });

  it('keeps the query order for equal keys and counts a missing time as 0', () => {
    const list = [sheet('x', { editedAt: 5 }), sheet('y', { editedAt: null as never }), sheet('z', { editedAt: 5 })];
    expect(ids(sortSheets(list, 'edited'))).toEqual(['x', 'z', 'y']);
    expect(sheetSorts.map((s) => [s.key, s.label])).toEqual([
      ['edited', 'Last edited'],
      ['opened', 'Last opened'],
      ['created', 'Created'],
      ['name', 'Name'],
    ]);
  });

  it('shows one unlabelled group in the gallery, and groups by tag in the list when group is null', () => {
    const gallery = model({ view: view({ view: 'gallery' }) });
    expect(gallery.groups.map((g) => [g.key, g.label, g.sheets.length])).toEqual([['all', null, 4]]);
    expect(model({ view: view({ view: 'gallery', group: 'tag' }) }).grouping).toBe('tag');
    expect(model({ view: view({ view: 'list', group: 'none' }) }).grouping).toBe('none');
  });

  it.each([
    ['scope "shared"', { scope: 'shared' as const }, ['shared']],
    ['the stored tag', { view: view({ tag: 'B' }) }, ['ab']],
    ['shared with me', { view: view({ sharedWithMe: true }) }, ['shared']],
    ['locked', { view: view({ locked: true }) }, ['shared']],
    ['hidden filter row', { view: view({ locked: true, showFilters: false }) }, ['shared']],
    ['scope "tag" over the stored tag', { scope: 'tag' as const, tagId: 'A', view: view({ tag: 'B' }) }, ['ab', 'pin']],
  ])('filters by %s', (_what, input, shown) => {
    expect(ids(model(input).sheets).sort()).toEqual(shown.sort());
  });

  it('titles a tag page by its tag, and "Tag" with an empty state for an unknown tag', () => {
    expect(model({ scope: 'tag', tagId: 'B' }).title).toBe('Beta');
    const unknown = model({ scope: 'tag', tagId: 'nope' });
    expect(unknown.title).toBe('Tag');
    expect(unknown.groups).toEqual([]);
    expect(unknown.emptyText).toBe(emptySheetsTexts.none);
    expect(model({ scope: 'shared' }).title).toBe('Shared');
  });

  it('shows the filtered empty text for a stored tag that was deleted', () => {
    const stale = model({ view: view({ tag: 'deleted-tag' }) });
    expect(stale.sheets).toEqual([]);
    expect(stale.emptyText).toBe('No sheets match these filters.');
  });

  it.each([
    ['all', {}, 'No sheets yet. Press C to start one.'],
    ['shared', {}, 'Sheets you share, or that friends share with you, show here.'],
    ['shared', { locked: true }, 'No sheets match these filters.'],
    ['tag', { tag: 'B' }, 'No sheets match these filters.'],
  ] as const)('scope %s with %j and no sheets: %s', (scope, fields, text) => {
    expect(model({ sheets: [], scope, tagId: 'A', view: view(fields) }).emptyText).toBe(text);
  });

  it('treats a missing list as empty', () => {
    expect(model({ sheets: undefined, tags: undefined }).groups).toEqual([]);
  });
});

describe('the view in force', () => {
  const prefs = (sheetsView: unknown) => ({ sheetsView }) as Preferences;

  it('is the default only while none is stored, and a stored one unchanged', () => {
    expect(sheetsViewOf(null)).toEqual({
      view: 'list',
      sort: 'edited',
      group: null,
      showFilters: true,
      tag: null,
      sharedWithMe: false,
      locked: false,
    });
    expect(sheetsViewOf(prefs(null))).toBe(defaultSheetsView);
    const stored = { view: 'gallery', sort: 'name' };
    expect(sheetsViewOf(prefs(stored))).toBe(stored);
  });
});

describe('visibleOrder', () => {
  const groups = groupSheets(sortSheets(sheets, 'edited'), tags, 'tag');

  it('gives each id once at its first place', () => {
    expect(visibleOrder(groups)).toEqual(['pin', 'ab', 'gone', 'shared']);
  });

  it('leaves out folded groups, so a sheet of two tags stands in the open one', () => {
    expect(visibleOrder(groups, new Set(['A', 'pinned']))).toEqual(['ab', 'gone', 'shared']);
    expect(visibleOrder(groups, new Set(['A', 'B']))).toEqual(['pin', 'gone', 'shared']);
  });
});

describe('otherMembers', () => {
  afterEach(() => queryClient.clear());

  it('leaves out the signed-in user, read from the cache unless given', () => {
    const flat = sheets[3]!;
    expect(otherMembers(flat, 'me').map((m) => m.userId)).toEqual(['ann']);
    queryClient.setQueryData<Me>(queryKeys.me, { user: { id: 'ann' } } as Me);
    expect(otherMembers(flat).map((m) => m.userId)).toEqual(['me']);
  });
});
