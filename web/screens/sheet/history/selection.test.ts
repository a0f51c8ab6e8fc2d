import { describe, expect, it } from 'vitest';
import { member } from '../../testing/sheets.ts';
import type { Version, VersionText } from '../../../sync/types.ts';
import { versionSelection } from './VersionHistoryPanel.tsx';

const version: Version = {
  id: 'v2',
  createdAt: 0,
  editors: ['gone', 'u2', 'u1'],
  linesAdded: 1,
  linesRemoved: 0,
  reason: 'edit',
  restoredFrom: null,
};
const members = [member('u1', { avatarColor: '4' }), member('u2', { avatarColor: '2' })];
const text = (fields: Partial<VersionText> = {}): VersionText => ({ title: 'Trip', body: 'b', ...fields });

describe('versionSelection', () => {
  it('is none until the version’s own text is there', () => {
    expect(versionSelection('s', version, undefined, { exists: false, text: undefined }, true, members)).toBeNull();
    expect(versionSelection('s', undefined, text(), { exists: false, text: undefined }, true, members)).toBeNull();
  });

  it.each([
    ['no rates field', text(), null],
    ['rates of none', text({ rates: null }), {}],
    ['its rates', text({ rates: { EUR: 2 } }), { EUR: 2 }],
  ])('%s reads as %j', (_what, own, rates) => {
    expect(versionSelection('s', version, own, { exists: false, text: undefined }, true, members)?.rates).toEqual(
      rates,
    );
  });

  it.each([
    ['the oldest listed', { exists: false, text: undefined }, ''],
    ['an older one still loading', { exists: true, text: undefined }, null],
    ['an older one loaded', { exists: true, text: text({ body: 'a' }) }, 'a'],
  ])('previous of %s', (_what, older, previous) => {
    expect(versionSelection('s', version, text(), older, false, members)?.previous).toBe(previous);
  });

  it('takes the colour of the first editor still in the sheet, else 0', () => {
    expect(versionSelection('s', version, text(), { exists: false, text: undefined }, true, members)).toMatchObject({
      sheetId: 's',
      title: 'Trip',
      currency: null,
      body: 'b',
      showChanges: true,
      editorColor: 2,
    });
    const left = { ...version, editors: ['gone'] };
    expect(versionSelection('s', left, text(), { exists: false, text: undefined }, true, members)?.editorColor).toBe(0);
  });
});
