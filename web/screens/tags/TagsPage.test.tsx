// The Tags page over the real engine, in Node with the test harness's page (the engine module
// loads from its file here): the sheet tags with their counts, and the line tags of the sheets
// edited in the period. The server's answers are stubbed and the sheets' texts already read
// (as `useSheetTexts` keeps them).
import '../../sync/testing/harness.ts';
import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import {
  createMemoryHistory,
  createRootRoute,
  createRoute,
  createRouter,
  RouterProvider,
} from '@tanstack/react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { sheetTextKey } from '../../editor/sheetTexts.ts';
import { loadEngineModule } from '../../engine/module.ts';
import { queryClient, queryKeys } from '../../sync/cache.ts';
import { api } from '../../sync/client.ts';
import { meRecord } from '../../sync/testing/records.ts';
import type { SheetListItem, Tag } from '../../sync/types.ts';
import { sheet } from '../testing/sheets.ts';
import { sheetsInPeriod, TagsPage } from './TagsPage.tsx';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// What the router and Radix read of a browser's globals.
(globalThis as { self?: unknown }).self ??= window;
(globalThis as { scrollTo?: unknown }).scrollTo ??= () => {};
globalThis.ResizeObserver ??= class {
  observe(): void {}
  unobserve(): void {}
  disconnect(): void {}
};

// 00:30 on the first of a month, local time.
const now = new Date(2026, 6, 1, 0, 30).getTime();
const minute = 60_000;

const tags: Tag[] = [
  { id: 'travel', name: 'Travel', position: 0 },
  { id: 'home', name: 'Home', position: 1 },
  { id: 'work', name: 'Work', position: 2 },
];

/** The cache as the page finds it: the user (in USD), 1 USD = 0.5 EUR, the tags and these sheets. */
function serve(sheets: { item: SheetListItem; text: string }[]): void {
  const me = meRecord('ann', true);
  me.preference = { ...me.preference!, currency: 'USD', numberFormat: '1,234.56', units: 'metric' };
  queryClient.setQueryData(queryKeys.me, me);
  queryClient.setQueryData(queryKeys.rates, { base: 'USD', rates: { EUR: 0.5 }, fetchedAt: now });
  queryClient.setQueryData(queryKeys.tags, tags);
  queryClient.setQueryData(
    queryKeys.sheets,
    sheets.map(({ item }) => item),
  );
  for (const { item, text } of sheets) queryClient.setQueryData(sheetTextKey(item), { text });
  vi.spyOn(api, 'me').mockResolvedValue(me);
  vi.spyOn(api, 'tags').mockResolvedValue(tags);
  vi.spyOn(api, 'sheets').mockResolvedValue({ sheets: sheets.map(({ item }) => item) });
}

function drawPage() {
  const root = createRootRoute();
  const tree = root.addChildren([
    createRoute({ getParentRoute: () => root, path: '/tags', component: TagsPage }),
    createRoute({ getParentRoute: () => root, path: '/tags/$tagId', component: () => <p>tag page</p> }),
  ]);
  const router = createRouter({ routeTree: tree, history: createMemoryHistory({ initialEntries: ['/tags'] }) });
  render(<RouterProvider router={router} />);
  return router;
}

const section = (name: string) => screen.getByRole('region', { name });
const rowTexts = (slot: string) =>
  [...document.querySelectorAll<HTMLElement>(`[data-slot="${slot}"]`)].map((row) => row.textContent);

beforeAll(async () => {
  await loadEngineModule();
});
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'], now });
  queryClient.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('TagsPage', () => {
  it('counts the sheets of each sheet tag and links to its list', async () => {
    serve([
      { item: sheet('a', { tagIds: ['travel', 'home'], locked: true }), text: '' },
      { item: sheet('b', { tagIds: ['travel'], locked: true }), text: '' },
    ]);
    const router = drawPage();
    await waitFor(() => expect(rowTexts('sheet-tag-row')).toEqual(['Travel2 sheets', 'Home1 sheet', 'Work0 sheets']));
    expect(within(section('Sheet tags')).getByRole('button', { name: 'Edit Home' })).toBeTruthy();
    within(section('Sheet tags')).getByRole('link', { name: 'Home' }).click();
    await waitFor(() => expect(router.state.location.pathname).toBe('/tags/home'));
  });

  it('says so without sheet tags or line tags', async () => {
    queryClient.setQueryData(queryKeys.tags, []);
    serve([{ item: sheet('a', { editedAt: now, locked: true }), text: 'rent 800 #rent' }]);
    queryClient.setQueryData(queryKeys.tags, []);
    vi.spyOn(api, 'tags').mockResolvedValue([]);
    drawPage();
    await screen.findByText('No sheet tags yet. Make one to group your sheets.');
    expect(section('Line tags').textContent).toContain('Write #food after a line to add it up across sheets.');
  });
});

const lineRows = () =>
  [...document.querySelectorAll<HTMLElement>('[data-slot="line-tag-row"]')].map((row) => row.textContent);

const sheets = [
  { item: sheet('since-midnight', { editedAt: now - 20 * minute }), text: 'lunch $12 #food\nbus $3 #transit' },
  { item: sheet('last-night', { editedAt: now - 40 * minute }), text: 'dinner $50 #food' },
  { item: sheet('euros', { editedAt: now - 10 * minute, currency: 'EUR' }), text: 'snack $2 #food\n5 kg + $3 #odd' },
  { item: sheet('locked', { editedAt: now - 5 * minute, locked: true }), text: 'secret $99 #food #odd' },
];

describe('TagsPage line tags', () => {
  it('at 00:30 on the 1st, "This month" adds up the sheets edited since midnight, never a locked one; "—" without a total', async () => {
    serve(sheets);
    drawPage();
    // The euros sheet's $2 is 2 EUR, 4 USD; the odd tag's only line is an error.
    await waitFor(() =>
      expect(lineRows()).toEqual(['#food2 sheets16.00 USD', '#odd1 sheet—', '#transit1 sheet3.00 USD']),
    );
  });

  it.each([
    ['month', ['since-midnight', 'euros', 'locked']],
    ['30d', ['since-midnight', 'last-night', 'euros', 'locked', 'june']],
    ['all', ['since-midnight', 'last-night', 'euros', 'locked', 'june', 'unedited']],
  ] as const)('the sheets of the period %s', (period, ids) => {
    const list = [
      ...sheets.map(({ item }) => item),
      sheet('june', { editedAt: now - 29 * 24 * 60 * minute }),
      sheet('unedited', { editedAt: 0 }),
    ];
    expect(sheetsInPeriod(list, period, now).map((each) => each.id)).toEqual(ids);
  });
});
