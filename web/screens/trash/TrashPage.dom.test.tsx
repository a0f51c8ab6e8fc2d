// @vitest-environment jsdom
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../sync/apiError.ts';
import { queryClient, queryKeys } from '../../sync/cache.ts';
import { api } from '../../sync/client.ts';
import type { Tag, TrashItem } from '../../sync/types.ts';
import { untitledTitle } from '../../ui/format.ts';
import { showToast, Toaster } from '../../ui/toast.tsx';
import { TrashPage } from './TrashPage.tsx';

const hour = 3_600_000;
const day = 24 * hour;
const now = new Date(2026, 4, 20, 15, 0).getTime();

function item(id: string, fields: Partial<TrashItem> = {}): TrashItem {
  return { id, title: id, createdAt: now - 40 * day, tagIds: [], deletedAt: now, purgeAt: now + 30 * day, ...fields };
}

const tags: Tag[] = [{ id: 't1', name: 'Travel', position: 0 }];

function draw(items: TrashItem[] | Promise<TrashItem[]>) {
  vi.spyOn(api, 'trashList').mockImplementation(async () => ({ sheets: await items }));
  vi.spyOn(api, 'tags').mockResolvedValue(tags);
  render(
    <>
      <TrashPage />
      <Toaster />
    </>,
  );
}

const rows = () => {
  const list = screen.queryByRole('list', { name: 'Sheets in the Trash' });
  return list ? within(list).queryAllByRole('listitem') : [];
};
const emptyButton = () => screen.getByRole('button', { name: 'Empty Trash' });

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'], now });
  queryClient.clear();
});
afterEach(() => {
  act(() => showToast.dismiss());
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('TrashPage', () => {
  it('tells when each sheet moved here and how many days it has left, the last week in the owes colour', async () => {
    draw([
      item('today', { tagIds: ['t1', 'gone'] }),
      item('yesterday', { deletedAt: now - day, purgeAt: now + 25 * hour, tagIds: ['gone'] }),
      item('week', { deletedAt: now - 3 * day, purgeAt: now + 7 * day }),
      item('eight', { deletedAt: now - 2 * day, purgeAt: now + 8 * day - hour }),
      item('past', { deletedAt: now - 31 * day, purgeAt: now - hour }),
      item('', { createdAt: now - 40 * day }),
    ]);
    await waitFor(() => expect(rows()).toHaveLength(6));
    const untitled = untitledTitle(now - 40 * day);
    expect(rows().map((row) => row.textContent)).toEqual([
      '≡todayTravelMoved here Today · 30 days leftRestoreDelete forever',
      '≡yesterdayMoved here Yesterday · 2 days leftRestoreDelete forever',
      '≡weekMoved here May 17 · 7 days leftRestoreDelete forever',
      '≡eightMoved here May 18 · 8 days leftRestoreDelete forever',
      '≡pastMoved here Apr 19 · 0 days leftRestoreDelete forever',
      `≡${untitled}Moved here Today · 30 days leftRestoreDelete forever`,
    ]);
    const soon = (row: HTMLElement) =>
      within(row)
        .getByText(/days? left/)
        .classList.contains('text-owes');
    expect(rows().map(soon)).toEqual([false, true, true, false, true, false]);

    await userEvent.click(within(rows()[5]!).getByRole('button', { name: 'Delete forever' }));
    expect(screen.getByRole('heading', { name: `Delete “${untitled}” forever?` })).toBeTruthy();
    expect(screen.getByText('The sheet and its versions will be deleted for good, for everyone in it.')).toBeTruthy();
  });

  it('draws neither the empty text nor a row while loading; empty, "Empty Trash" is disabled', async () => {
    let answer!: (items: TrashItem[]) => void;
    draw(new Promise((resolve) => (answer = resolve)));
    await act(async () => {});
    expect(screen.queryByText('The Trash is empty.')).toBeNull();
    expect(rows()).toEqual([]);
    expect(emptyButton().hasAttribute('disabled')).toBe(true);
    await act(async () => answer([]));
    await screen.findByText('The Trash is empty.');
    expect(emptyButton().hasAttribute('disabled')).toBe(true);
  });

  it.each([
    [[item('a')], 'The sheet and their versions will be deleted for good, for everyone in them.'],
    [[item('a'), item('b')], 'All 2 sheets and their versions will be deleted for good, for everyone in them.'],
  ])('asks before emptying: %#', async (items, text) => {
    draw(items);
    const empty = vi.spyOn(api, 'emptyTrash').mockResolvedValue(undefined);
    await waitFor(() => expect(emptyButton().hasAttribute('disabled')).toBe(false));
    await userEvent.click(emptyButton());
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByRole('heading').textContent).toBe('Empty the Trash?');
    expect(within(dialog).getByText(text)).toBeTruthy();
    expect(empty).not.toHaveBeenCalled();
    await userEvent.click(within(dialog).getByRole('button', { name: 'Empty Trash' }));
    expect(empty).toHaveBeenCalledOnce();
  });

  it('each success fetches the trash and the sheets again; a refusal says why and changes nothing', async () => {
    draw([item('a'), item('b')]);
    await waitFor(() => expect(rows()).toHaveLength(2));
    const invalidate = vi.spyOn(queryClient, 'invalidateQueries');
    const refetched = () => invalidate.mock.calls.map(([filters]) => filters?.queryKey);
    vi.spyOn(api, 'restore').mockRejectedValueOnce(new ApiError(409, 'not_in_trash')).mockResolvedValueOnce(undefined);
    const deleteForever = vi.spyOn(api, 'deleteForever').mockResolvedValue(undefined);

    await userEvent.click(within(rows()[0]!).getByRole('button', { name: 'Restore' }));
    await screen.findByText('That sheet isn’t in the Trash.');
    expect(refetched()).toEqual([]);
    expect(rows()).toHaveLength(2);

    await userEvent.click(within(rows()[0]!).getByRole('button', { name: 'Restore' }));
    await waitFor(() => expect(refetched()).toEqual([queryKeys.trash, queryKeys.sheets]));

    invalidate.mockClear();
    await userEvent.click(within(rows()[1]!).getByRole('button', { name: 'Delete forever' }));
    await userEvent.click(screen.getByRole('button', { name: 'Delete forever' }));
    expect(deleteForever).toHaveBeenCalledWith('b');
    await waitFor(() => expect(refetched()).toEqual([queryKeys.trash, queryKeys.sheets]));
  });
});
