import { describe, expect, it } from 'vitest';
import type { Version } from '../../../sync/types.ts';
import { member } from '../../testing/sheets.ts';
import { inZone } from '../../testing/zone.ts';
import { describeVersion, groupVersionsByDay, membersInOrder, unknownEditor, versionAvatars } from './versions.ts';

inZone('America/Toronto');

const at = (month: number, day: number, hour = 12, minute = 0): number =>
  new Date(2024, month - 1, day, hour, minute).getTime();
const now = at(5, 7, 15);

function version(id: string, fields: Partial<Version> = {}): Version {
  return {
    id,
    createdAt: now,
    editors: [],
    linesAdded: 0,
    linesRemoved: 0,
    reason: 'edit',
    restoredFrom: null,
    ...fields,
  };
}

const ann = member('ann', { name: 'Ann' });
const bo = member('bo', { name: 'Bo' });
const cy = member('cy', { name: 'Cy' });

describe('describeVersion', () => {
  // Newest first, as the server lists them; "first" is the oldest.
  const restoredOne = version('old', { createdAt: at(5, 6, 9, 5), linesAdded: 4 });
  const all = [version('v3'), version('v2'), restoredOne, version('first', { linesAdded: 3 })];

  it.each([
    ['3 added, 2 removed', version('v2', { linesAdded: 3, linesRemoved: 2 }), [ann], 'Ann edited 2 lines, added 1'],
    ['3 added', version('v2', { linesAdded: 3 }), [ann, bo], 'Ann and Bo added 3 lines'],
    ['1 removed', version('v2', { linesRemoved: 1 }), [ann, bo, cy], 'Ann, Bo and Cy removed 1 line'],
    ['1 added, 1 removed', version('v2', { linesAdded: 1, linesRemoved: 1 }), [ann], 'Ann edited 1 line'],
    ['1 added, 4 removed', version('v2', { linesAdded: 1, linesRemoved: 4 }), [ann], 'Ann edited 1 line, removed 3'],
    ['1 added', version('v2', { linesAdded: 1 }), [ann], 'Ann added 1 line'],
    ['nothing', version('v2'), [ann], 'Ann made no changes'],
    ['no known editor', version('v2', { linesAdded: 2 }), [], 'Someone added 2 lines'],
    ['the oldest', version('first', { linesAdded: 3 }), [bo], 'Bo created the sheet'],
    [
      'the oldest, removing lines',
      version('first', { linesAdded: 2, linesRemoved: 5 }),
      [bo],
      'Bo edited 2 lines, removed 3',
    ],
    [
      'a restore of a listed version',
      version('v3', { reason: 'restore', restoredFrom: 'old', linesAdded: 9 }),
      [ann],
      'Ann restored Yesterday, 9:05 AM',
    ],
    [
      'a restore of an unlisted version',
      version('v3', { reason: 'restore', restoredFrom: 'purged' }),
      [],
      'Someone restored a version',
    ],
  ])('%s', (_what, v, editors, sentence) => {
    expect(describeVersion(v, editors, all, now)).toBe(sentence);
  });
});

describe('groupVersionsByDay', () => {
  it('groups under "Today", "Yesterday" and short dates, keeping list order', () => {
    const list = [
      version('t2', { createdAt: at(5, 7, 14) }),
      version('t1', { createdAt: at(5, 7, 8) }),
      version('y1', { createdAt: at(5, 6, 23) }),
      version('late', { createdAt: at(5, 7, 1) }),
      version('old', { createdAt: at(4, 30) }),
    ];
    expect(groupVersionsByDay(list, now).map((g) => [g.day, g.versions.map((v) => v.id)])).toEqual([
      ['Today', ['t2', 't1', 'late']],
      ['Yesterday', ['y1']],
      ['Apr 30', ['old']],
    ]);
    expect(groupVersionsByDay([], now)).toEqual([]);
  });
});

describe('membersInOrder and the avatars of a version', () => {
  const members = [ann, bo, cy];

  it('follows the ids, dropping those without a member', () => {
    expect(membersInOrder(['cy', 'gone', 'ann'], members)).toEqual([cy, ann]);
    expect(membersInOrder(['ann'], undefined)).toEqual([]);
  });

  it('shows the first two editors still in the sheet, else the "?" person on colour 0', () => {
    expect(versionAvatars(version('v', { editors: ['gone', 'bo', 'cy', 'ann'] }), members)).toEqual([bo, cy]);
    const left = version('v', { editors: ['gone', 'left'] });
    expect(versionAvatars(left, members)).toEqual([{ name: '?', avatarUrl: null, avatarColor: 0 }]);
    expect(versionAvatars(left, members)[0]).toBe(unknownEditor);
    expect(describeVersion(left, membersInOrder(left.editors, members), [left], now)).toBe('Someone created the sheet');
  });
});
