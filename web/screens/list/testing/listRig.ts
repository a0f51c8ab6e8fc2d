// Test helpers of the sheet list's browser tests: a user's sheets and tags made on the local
// server, the list page opened over them, and reads of what it shows.
import type { Page } from 'playwright-core';
import type { AppRig, Viewport } from '../../../testing/rig.ts';

export interface SheetSeed {
  id: string;
  title?: string;
  /** Tag names, in the sheet's order. */
  tags?: string[];
  pinned?: boolean;
  createdAt?: number;
}

export interface Seeded {
  token: string;
  userId: string;
  /** Tag ids by name. */
  tagIds: Record<string, string>;
}

/**
 * A user with the tags (in this order) and the sheets (made in reverse, so the newest edit is
 * the first sheet given), and optionally a stored sheet view.
 */
export async function seedUser(
  rig: AppRig,
  options: { tags?: string[]; sheets?: SheetSeed[]; sheetsView?: unknown; prefix?: string } = {},
): Promise<Seeded> {
  const { token, user } = await rig.signedInUser();
  const tagIds: Record<string, string> = {};
  for (const name of options.tags ?? []) tagIds[name] = (await rig.call(token, 'POST', '/tags', { name })).id;
  const sheets = options.sheets ?? [];
  const base = Date.now() - 60 * 60_000;
  for (const [i, seed] of [...sheets].reverse().entries()) {
    await rig.call(token, 'POST', '/sheets', {
      id: seed.id,
      ...(seed.title !== undefined && { title: seed.title }),
      createdAt: seed.createdAt ?? base + i * 1000,
    });
    if (seed.tags?.length)
      await rig.call(token, 'PUT', `/sheets/${seed.id}/tags`, { tagIds: seed.tags.map((name) => tagIds[name]) });
    if (seed.pinned) await rig.call(token, 'PATCH', `/sheets/${seed.id}/me`, { pinned: true });
  }
  if (options.sheetsView !== undefined)
    await rig.call(token, 'PATCH', '/me/preferences', { sheetsView: options.sheetsView });
  return { token, userId: user.id, tagIds };
}

/** The list page at the path (sheet pages are stand-ins), once its body has drawn. */
export async function openList(
  rig: AppRig,
  token: string,
  options: { path?: string; viewport?: Viewport } = {},
): Promise<Page> {
  const context = await rig.newContext({ viewport: options.viewport ?? { width: 1240, height: 820 } });
  const page = await rig.openApp(context, { token, path: options.path ?? '/sheets', stubPages: true });
  await page.locator('[data-slot=sheet-list-page]').waitFor();
  return page;
}

export const table = (page: Page) => page.getByRole('table', { name: 'Sheets' });
export const row = (page: Page, title: string) =>
  table(page)
    .getByRole('row')
    .filter({ has: page.getByText(title, { exact: true }) });
export const hash = (page: Page) => page.evaluate(() => decodeURIComponent(location.hash));
export const bar = (page: Page) => page.locator('[data-slot=selection-bar]');

/** Each group's label and its rows' titles, as the table shows them. */
export async function tableGroups(page: Page): Promise<[string, string[]][]> {
  return page.evaluate(() =>
    [...document.querySelectorAll('[role=table] [data-group-key]')].map((group) => [
      (group as HTMLElement).dataset.groupKey!,
      [...group.querySelectorAll('[role=row][data-sheet-id]')].map(
        (r) => (r.querySelector('[data-sheet-id] .truncate') as HTMLElement).innerText,
      ),
    ]),
  );
}

/** The ids of the selected sheets, in the order of the rows. */
export async function selectedIds(page: Page): Promise<string[]> {
  return page.evaluate(() => [
    ...new Set(
      [
        ...document.querySelectorAll('[data-marquee-item][aria-selected=true], [data-marquee-item][aria-pressed=true]'),
      ].map((item) => (item as HTMLElement).dataset.sheetId!),
    ),
  ]);
}

/** The cached sheet list's tag ids by sheet id. */
export async function cachedTags(rig: AppRig, page: Page): Promise<Record<string, string[]>> {
  await rig.modules(page, { cache: '/sync/cache.ts' });
  return page.evaluate(() =>
    Object.fromEntries(
      ((window as any).__modules.cache.queryClient.getQueryData(['sheets']) ?? []).map(
        (s: { id: string; tagIds: string[] }) => [s.id, s.tagIds],
      ),
    ),
  );
}

/** The server's tag ids by sheet id. */
export async function serverTags(rig: AppRig, token: string): Promise<Record<string, string[]>> {
  const { sheets } = await rig.call(token, 'GET', '/sheets');
  return Object.fromEntries(sheets.map((s: { id: string; tagIds: string[] }) => [s.id, s.tagIds]));
}

/** Writes a sheet's text and settings through the page's own background write. */
export async function writeContent(
  rig: AppRig,
  page: Page,
  id: string,
  title: string,
  text: string,
  settings: object,
): Promise<void> {
  await rig.modules(page, { registry: '/sync/background/registry.ts' });
  await page.evaluate(
    ([sheetId, name, body, write]) =>
      (window as any).__modules.registry.sheetAccess().writeSheet(sheetId, name, body, write),
    [id, title, text, settings] as const,
  );
}
