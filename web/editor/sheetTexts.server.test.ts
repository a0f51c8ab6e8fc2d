// useSheetTexts on a screen, reading sheets in the background from the local server and
// from the device's copies.
import 'fake-indexeddb/auto';
import { until } from '../sync/testing/harness.ts';
import { screenTests } from './testing/screenTests.ts';
import { expect, it, vi } from 'vitest';
import { __test as registry, sheetAccess } from '../sync/background/registry.ts';
import { queryClient, queryKeys } from '../sync/cache.ts';
import { api, setToken } from '../sync/client.ts';
import { nodeConnector } from '../sync/live/nodeConnector.ts';
import type { LiveConnector } from '../sync/live/types.ts';
import type { SheetListItem } from '../sync/types.ts';
import { refreshTagsAndSheets, useSheetTexts } from './sheetTexts.ts';

/** The live sockets the page opened, by address; `online` off makes every opening fail. */
const net = { opened: [] as string[], online: true };

const t = screenTests({
  once: ({ platform }) => {
    const connect = (url: string, getToken: () => string | null): LiveConnector => {
      const open = nodeConnector(url, getToken);
      return (handlers) => {
        net.opened.push(url);
        return net.online ? open(handlers) : Promise.reject(new Error('offline'));
      };
    };
    Object.assign(platform, { connect });
  },
  each: () => {
    registry.reset();
    net.opened = [];
    net.online = true;
  },
});

function mount(sheets: SheetListItem[]) {
  const seen: string[][] = [];
  function Screen(props: { sheets: SheetListItem[] }) {
    seen.push(useSheetTexts(props.sheets).map(({ sheet, text }) => `${sheet.id}:${text}`));
    return null;
  }
  const screen = t.render(Screen, { sheets });
  return {
    last: () => seen[seen.length - 1] ?? [],
    rebuild: (next: SheetListItem[]) => screen.rebuild({ sheets: next }),
  };
}

async function signIn(email: string) {
  const { token, user } = await t.ctl.user(email);
  setToken(token);
  await queryClient.fetchQuery({ queryKey: queryKeys.me, queryFn: () => api.me() });
  return user;
}

async function sheetWith(id: string, text: string): Promise<SheetListItem> {
  await api.createSheet(id, id);
  await sheetAccess().writeSheet(id, id, text);
  const list = (await api.sheets())?.sheets ?? [];
  return list.find((sheet) => sheet.id === id) as SheetListItem;
}

it('reads each open sheet once per edit time and never reads nor lists a locked one', async () => {
  await signIn('ann@example.com');
  const open = await sheetWith('s-open', 'rent 800');
  const locked = { ...(await sheetWith('s-locked', 'secret 1')), locked: true };
  const reads = vi.spyOn(sheetAccess(), 'readSheet');
  const screen = mount([locked, open]);
  await until(() => screen.last().length === 1);
  expect(screen.last()).toEqual(['s-open:rent 800']);
  expect(reads.mock.calls.map(([id]) => id)).toEqual(['s-open']);

  // A rebuild with the same edit time reads nothing; a new edit time reads again.
  screen.rebuild([locked, { ...open }]);
  await sheetAccess().writeSheet('s-open', 's-open', 'rent 900');
  const edited = ((await api.sheets())?.sheets ?? []).find((s) => s.id === 's-open') as SheetListItem;
  expect(edited.editedAt).not.toBe(open.editedAt);
  screen.rebuild([locked, edited]);
  await until(() => screen.last()[0] === 's-open:rent 900');
  expect(reads.mock.calls.map(([id]) => id)).toEqual(['s-open', 's-open']);
  expect(reads.mock.calls.every(([id]) => id !== 's-locked')).toBe(true);
});

it('as the last editor the device’s copy serves without the network', async () => {
  const me = await signIn('ben@example.com');
  const item = await sheetWith('s-mine', 'taxi 12 EUR');
  expect(item.editedBy).toBe(me.id);
  net.online = false;
  net.opened = [];
  const screen = mount([item]);
  await until(() => screen.last().length === 1);
  expect(screen.last()).toEqual(['s-mine:taxi 12 EUR']);
  expect(net.opened).toEqual([]);
});

it('refreshTagsAndSheets marks the tags and the sheet list stale', async () => {
  queryClient.setQueryData(queryKeys.tags, []);
  queryClient.setQueryData(queryKeys.sheets, []);
  refreshTagsAndSheets();
  expect(queryClient.getQueryState(queryKeys.tags)?.isInvalidated).toBe(true);
  expect(queryClient.getQueryState(queryKeys.sheets)?.isInvalidated).toBe(true);
});
