// The app actions in Chromium over the real start-up and the local server (stand-in pages in
// the shell's routes): moving a sheet to the Trash and back, leaving a sheet, and share links
// handed to the window, offered in a toast and joined.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { type OpenAppOptions } from '../../testing/rig.ts';
import { appRigForFile } from '../../testing/appRigForFile.ts';

const rig = appRigForFile();

/** A signed-in window on the stand-in list page, the cache and the actions at hand. */
async function openShell(token: string, options: OpenAppOptions = {}): Promise<Page> {
  const page = await rig.openApp(await rig.newContext(), { token, path: '/sheets', stubPages: true, ...options });
  await page.locator('main header').waitFor();
  await rig.modules(page, { cache: '/sync/cache.ts', actions: '/screens/actions/sheetActions.ts' });
  await expect.poll(() => listed(page)).not.toBeNull();
  return page;
}

/** The ids of the cached sheet list, or null before it arrived. */
function listed(page: Page): Promise<string[] | null> {
  return page.evaluate(
    () =>
      (window as any).__modules.cache.queryClient.getQueryData(['sheets'])?.map((sheet: { id: string }) => sheet.id) ??
      null,
  );
}

/** Runs a sheet action on the cached item with that id, to its end. */
function act(page: Page, action: 'moveToTrash' | 'leaveSheet', id: string): Promise<void> {
  return page.evaluate(
    ([name, sheetId]) => {
      const { cache, actions } = (window as any).__modules;
      const item = cache.queryClient.getQueryData(['sheets']).find((sheet: { id: string }) => sheet.id === sheetId);
      return actions[name](item);
    },
    [action, id] as const,
  );
}

const toasts = (page: Page) => page.locator('[data-sonner-toast]');
const hash = (page: Page) => page.evaluate(() => location.hash);
const gets = async (path: string) => (await rig.control.requests(path)).filter((r) => r.method === 'GET').length;

async function userWithSheets(titles: string[]) {
  const user = await rig.signedInUser();
  const ids: string[] = [];
  for (const title of titles) {
    const id = `${user.user.id}-${ids.length}`;
    await rig.call(user.token, 'POST', '/sheets', { id, title });
    ids.unshift(id);
  }
  // Newest first, as the list shows them.
  return { ...user, ids };
}

describe('moving a sheet to the Trash', () => {
  it('refused: the sheet is back where it stood, with a toast saying why', async () => {
    const { token, ids } = await userWithSheets(['Rent', 'Trip', 'Food']);
    const page = await openShell(token);
    expect(await listed(page)).toEqual(ids);
    await rig.control.fault({ method: 'POST', path: `/sheets/${ids[1]}/trash`, status: 500, json: {}, delayMs: 300 });
    const moving = act(page, 'moveToTrash', ids[1]!);
    await expect.poll(() => listed(page)).toEqual([ids[0], ids[2]]);
    await moving;
    expect(await listed(page)).toEqual(ids);
    await expect.poll(() => toasts(page).allInnerTexts()).toEqual(['Something went wrong. Try again.']);
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });

  it('"Moved to Trash" with the title; "Undo" restores it and both lists are fetched again', async () => {
    const { token, ids } = await userWithSheets(['Rent', 'Trip']);
    const page = await openShell(token);
    await act(page, 'moveToTrash', ids[0]!);
    expect(await listed(page)).toEqual([ids[1]]);
    const toast = toasts(page).filter({ hasText: 'Moved to Trash' });
    await toast.waitFor();
    expect(await toast.locator('[data-description]').innerText()).toBe('Trip');
    expect((await rig.call(token, 'GET', '/trash')).sheets.map((s: { id: string }) => s.id)).toEqual([ids[0]]);

    await rig.control.clearRequests();
    await toast.getByRole('button', { name: 'Undo' }).click();
    await expect.poll(() => listed(page)).toEqual(ids);
    const log = (await rig.control.requests()).map((r) => `${r.method} ${r.path}`);
    expect(log).toContain(`POST /sheets/${ids[0]}/restore`);
    expect(log.indexOf('GET /sheets')).toBeGreaterThan(log.indexOf(`POST /sheets/${ids[0]}/restore`));
    await expect.poll(() => gets('/trash')).toBeGreaterThan(0);
    expect((await rig.call(token, 'GET', '/trash')).sheets).toEqual([]);
    await page.context().close();
  });
});

describe('leaving a sheet', () => {
  it('refused: a toast, and the sheet comes back only with the list fetched again', async () => {
    const owner = await rig.signedInUser({ name: 'Olga' });
    await rig.call(owner.token, 'POST', '/sheets', { id: `${owner.user.id}-trip`, title: 'Trip' });
    const link = await rig.call(owner.token, 'POST', `/sheets/${owner.user.id}-trip/links`, { role: 'editor' });
    const guest = await rig.signedInUser();
    await rig.call(guest.token, 'POST', `/links/${link.token}/join`);
    const page = await openShell(guest.token);
    const id = `${owner.user.id}-trip`;
    expect(await listed(page)).toEqual([id]);

    await rig.control.fault({ method: 'DELETE', path: `/sheets/${id}/me`, status: 500, json: {} });
    await rig.control.fault({ method: 'GET', path: '/sheets', delayMs: 800, times: 1 });
    await rig.control.clearRequests();
    await act(page, 'leaveSheet', id);
    await expect.poll(() => toasts(page).allInnerTexts()).toEqual(['Something went wrong. Try again.']);
    // Not put back by the failure: only the fetch, still on its way, brings it back.
    expect(await listed(page)).toEqual([]);
    await expect.poll(() => listed(page)).toEqual([id]);
    expect(await gets('/sheets')).toBe(1);
    await page.context().close();
  });
});

describe('share links', () => {
  /** A sheet of Olga's with a share link; gives the link. */
  async function sharedSheet(id: string, title: string) {
    const owner = await rig.signedInUser({ name: 'Olga' });
    await rig.call(owner.token, 'POST', '/sheets', { id, title });
    const link = await rig.call(owner.token, 'POST', `/sheets/${id}/links`, { role: 'editor' });
    return { owner, link: link as { token: string; url: string } };
  }

  const fireLinks = (page: Page, urls: string[]) =>
    page.evaluate((list) => (window as any).__platform.fire.links(list), urls);

  it('two links handed in before sign-in: the shell offers only the second, and the offer stays', async () => {
    const first = await sharedSheet('first-sheet', 'First');
    const second = await sharedSheet('second-sheet', 'Second');
    const guest = await rig.signedInUser();
    const page = await rig.openApp(await rig.newContext(), {
      token: null,
      path: '/welcome',
      stubPages: true,
      clock: true,
    });
    await rig.modules(page, { session: '/sync/signInSession.ts' });
    await fireLinks(page, ['https://example.org/elsewhere', first.link.url]);
    await fireLinks(page, [second.link.url]);
    expect(await rig.control.requests(`/links/${first.link.token}`)).toEqual([]);

    await page.evaluate((token) => (window as any).__modules.session.beginSession(token), guest.token);
    await page.locator('main header').waitFor();
    const offer = toasts(page).filter({ hasText: 'Join “Second”?' });
    await offer.waitFor();
    expect(await offer.locator('[data-description]').innerText()).toBe('Olga shared it · 1 person');
    expect(await toasts(page).count()).toBe(1);
    expect(await rig.control.requests(`/links/${first.link.token}`)).toEqual([]);
    // A plain toast would be gone after 4 s; this one waits for an answer.
    await page.clock.runFor(10_000);
    expect(await offer.count()).toBe(1);
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });

  it('an owner without a name reads "Someone"; a stopped link says it is turned off', async () => {
    const { owner, link } = await sharedSheet('named-sheet', 'Named');
    const guest = await rig.signedInUser();
    const page = await openShell(guest.token);
    await rig.control.fault({
      method: 'GET',
      path: '/links/nameless-code',
      status: 200,
      json: { title: 'Trip', createdAt: Date.now(), owner: { name: '' }, memberCount: 3 },
    });
    await fireLinks(page, ['vorlin://open/s/nameless-code']);
    const offer = toasts(page).filter({ hasText: 'Join “Trip”?' });
    await offer.waitFor();
    expect(await offer.locator('[data-description]').innerText()).toBe('Someone shared it · 3 people');

    await rig.call(owner.token, 'DELETE', `/sheets/named-sheet/links/${link.token}`);
    await fireLinks(page, [link.url]);
    await toasts(page).filter({ hasText: 'That link has been turned off.' }).waitFor();
    await page.context().close();
  });

  it('Join: the list is fetched again before the address changes, and holds the sheet then', async () => {
    const { link } = await sharedSheet('joined-sheet', 'Joined');
    const guest = await rig.signedInUser();
    const page = await openShell(guest.token);
    // What the cache lists at the moment the address changes.
    await page.evaluate(() => {
      const push = history.pushState.bind(history);
      history.pushState = (...args) => {
        const list = (window as any).__modules.cache.queryClient.getQueryData(['sheets']) ?? [];
        (window as any).listedOnArrival = list.map((sheet: { id: string }) => sheet.id);
        push(...args);
      };
    });
    await fireLinks(page, [link.url]);
    const offer = toasts(page).filter({ hasText: 'Join “Joined”?' });
    await offer.waitFor();
    await rig.control.fault({ method: 'GET', path: '/sheets', delayMs: 500, times: 1 });
    await rig.control.clearRequests();
    await offer.getByRole('button', { name: 'Join' }).click();
    await expect.poll(() => hash(page)).toBe('#/sheets/joined-sheet');
    expect(await page.evaluate(() => (window as any).listedOnArrival)).toEqual(['joined-sheet']);
    const log = (await rig.control.requests()).map((r) => `${r.method} ${r.path}`);
    expect(log.slice(0, 2)).toEqual([`POST /links/${link.token}/join`, 'GET /sheets']);
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });
});
