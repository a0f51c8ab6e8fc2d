import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../sync/apiError.ts';
import { api } from '../../sync/client.ts';
import { queryClient, queryKeys } from '../../sync/cache.ts';
import type { Me, SheetListItem } from '../../sync/types.ts';
import { sheet } from '../testing/sheets.ts';
import { copyName, deleteSheets, duplicateSheets, leaveQuestion } from './selectionActions.ts';

const access = vi.hoisted(() => ({ readSheet: vi.fn(), writeSheet: vi.fn() }));
const toasts = vi.hoisted(() => [] as string[]);
const trashed = vi.hoisted(() => [] as string[]);

vi.mock('../../sync/background/registry.ts', () => ({ sheetAccess: () => access }));
vi.mock('../../sync/pending.ts', () => {
  let n = 0;
  return { addSheet: () => Promise.resolve(`copy-${++n}`) };
});
vi.mock('../../ui/toast.tsx', () => {
  const showToast = (text: string) => toasts.push(text);
  showToast.error = (text: string) => toasts.push(`error: ${text}`);
  return { showToast };
});
vi.mock('../actions/sheetActions.ts', () => ({
  moveToTrash: async (item: SheetListItem) => void trashed.push(item.id),
}));

const list = [
  sheet('a', { title: 'Trip', editedBy: 'ann' }),
  sheet('locked', { title: 'Safe', locked: true }),
  sheet('b', { title: '', createdAt: 0 }),
  sheet('c', { title: 'Rent', role: 'editor', ownerId: 'ann' }),
];

beforeEach(() => {
  queryClient.setQueryData(queryKeys.sheets, list);
  queryClient.setQueryData<Me>(queryKeys.me, { user: { id: 'me' } } as Me);
  access.readSheet.mockImplementation(async (id: string) => ({
    title: id === 'a' ? 'Trip read' : '',
    text: `text of ${id}`,
    currency: 'EUR',
    rates: {},
    units: null,
  }));
  access.writeSheet.mockResolvedValue(undefined);
});
afterEach(() => {
  queryClient.clear();
  vi.clearAllMocks();
  toasts.length = 0;
  trashed.length = 0;
});

describe('duplicateSheets', () => {
  it('copies the unlocked ones in the query order, reading from the server what another edited last', async () => {
    expect(await duplicateSheets(new Set(['b', 'locked', 'a']))).toBe(true);
    expect(access.readSheet.mock.calls).toEqual([
      ['a', { lines: 0, editedHere: false }],
      ['b', { lines: 0, editedHere: true }],
    ]);
    expect(access.writeSheet.mock.calls.map((call) => call.slice(0, 3))).toEqual([
      ['copy-1', 'Trip read copy', 'text of a'],
      ['copy-2', 'Untitled copy', 'text of b'],
    ]);
    expect(toasts).toEqual(['Duplicated 2 sheets']);
  });

  it('stops at a failure with its toast, keeping the selection', async () => {
    access.writeSheet.mockRejectedValueOnce(new ApiError(0, 'network'));
    expect(await duplicateSheets(new Set(['a', 'b']))).toBe(false);
    expect(access.readSheet).toHaveBeenCalledTimes(1);
    expect(toasts).toHaveLength(1);
    expect(toasts[0]).toMatch(/^error: /);
  });
});

describe('deleteSheets', () => {
  it('trashes owned sheets and leaves the others, going on past a refusal', async () => {
    const leave = vi.spyOn(api, 'leave').mockRejectedValue(new ApiError(403, 'forbidden'));
    await deleteSheets(new Set(['c', 'a', 'b']));
    expect(trashed).toEqual(['a', 'b']);
    expect(leave).toHaveBeenCalledWith('c');
    expect(toasts.filter((t) => t.startsWith('error: '))).toHaveLength(1);
  });
});

describe('texts', () => {
  it.each([
    [1, 'Leave 1 shared sheet?'],
    [3, 'Leave 3 shared sheets?'],
  ])('%d: %s', (n, text) => {
    expect(leaveQuestion(n)).toBe(text);
  });

  it('names a copy by the read title, else the list title, else the untitled text', () => {
    expect(copyName('Read', sheet('x', { title: 'Listed' }))).toBe('Read copy');
    expect(copyName('', sheet('x', { title: 'Listed' }))).toBe('Listed copy');
    expect(copyName('', sheet('x', { title: ' ', createdAt: 0 }))).toBe('Untitled copy');
  });
});
