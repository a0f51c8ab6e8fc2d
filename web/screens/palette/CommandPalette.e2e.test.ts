// The command palette in Chromium over the real start-up and the local server (stand-in
// pages in the shell's routes): its rows per query and scope, the line search's timing and
// cache, share links, the lock command, the window keys, opening and closing, and its look.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { waitForShellPage } from '../../testing/rig.ts';
import { appRigForFile } from '../../testing/appRigForFile.ts';

const rig = appRigForFile();

let users = 0;

/**
 * A user with sheets "Rent 1" … "Rent n" (ids `id(1)` …; the last made first in the list) and
 * the given tags.
 */
async function userWithSheets(count: number, tags: string[] = []) {
  const user = await rig.signedInUser();
  const prefix = `u${++users}`;
  for (let i = 1; i <= count; i++)
    await rig.call(user.token, 'POST', '/sheets', { id: `${prefix}-${i}`, title: `Rent ${i}` });
  const made: Record<string, string> = {};
  for (const name of tags) made[name] = (await rig.call(user.token, 'POST', '/tags', { name })).id;
  return { ...user, tags: made, id: (n: number) => `${prefix}-${n}` };
}

/** Opens the app; the request log then holds the window's requests only. */
async function open(token: string, path = '/sheets'): Promise<Page> {
  await rig.control.clearRequests();
  const page = await rig.openApp(await rig.newContext(), { token, path, stubPages: true });
  await waitForShellPage(page);
  await rig.modules(page, { cache: '/sync/cache.ts' });
  // The sheet list has arrived (the palette's sheet rows come from it).
  await page.waitForFunction(() => (window as any).__modules.cache.queryClient.getQueryData(['sheets']) !== undefined);
  return page;
}

const dialog = (page: Page) => page.getByRole('dialog', { name: 'Search' });
const field = (page: Page) => page.getByRole('combobox');

async function openPalette(page: Page): Promise<void> {
  await page.keyboard.press('Control+k');
  await dialog(page).waitFor();
  await expect.poll(() => field(page).evaluate((input) => input === document.activeElement)).toBe(true);
}

/** The groups with their rows' texts, as drawn. */
function groups(page: Page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('[cmdk-group]')]
      .filter((group) => !group.hasAttribute('hidden'))
      .map((group) => ({
        heading: group.querySelector('[cmdk-group-heading]')?.textContent,
        rows: [...group.querySelectorAll('[cmdk-item]')].map((row) =>
          (row as HTMLElement).innerText.replace(/\n+/g, ' | '),
        ),
      })),
  );
}

const headings = async (page: Page) => (await groups(page)).map((group) => group.heading);
const searches = async () => (await rig.control.requests('/search')).map((r) => r.path);
const hash = (page: Page) => page.evaluate(() => location.hash);

async function setQuery(page: Page, text: string): Promise<void> {
  await field(page).fill(text);
}

describe('rows per query and scope', () => {
  let page: Page;
  let user: Awaited<ReturnType<typeof userWithSheets>>;
  beforeAll(async () => {
    user = await userWithSheets(6, ['Rentals', 'Food']);
    await rig.call(user.token, 'PUT', `/sheets/${user.id(2)}/tags`, { tagIds: [user.tags.Rentals] });
    await rig.call(user.token, 'PATCH', `/sheets/${user.id(3)}/me`, { locked: true });
    page = await open(user.token);
  });
  afterAll(async () => {
    await page?.context().close();
  });

  it('an empty query: the first five sheets, no tags, no lines, every command; spaces are empty too', async () => {
    await openPalette(page);
    const empty = await groups(page);
    expect(empty.map((group) => group.heading)).toEqual(['Sheets', 'Commands']);
    expect(empty[0]!.rows).toEqual(['Rent 6', 'Rent 5', 'Rent 4', 'Rent 3 | Locked', 'Rent 2 | Rentals']);
    expect(empty[1]!.rows).toEqual([
      'New sheet | C',
      'Refresh rates | Ctrl + R',
      'Tags',
      'Trash',
      'Settings | Ctrl + ,',
      'Switch to dark',
    ]);
    await setQuery(page, '    ');
    await page.waitForTimeout(400);
    expect(await groups(page)).toEqual(empty);
    expect(await searches()).toEqual([]);
    expect(await page.getByText('1 locked sheet not searched').count()).toBe(1);
    expect(await page.getByText('Ctrl + Enter to open in a new window').count()).toBe(1);
  });

  it('"rent" finds sheets with the match in semibold, and tags with their counts', async () => {
    await setQuery(page, 'rent');
    await expect.poll(() => headings(page)).toContain('Sheets');
    const sheets = (await groups(page))[0]!;
    expect(sheets.rows).toEqual([
      'Rent 6',
      'Rent 5',
      'Rent 4',
      'Rent 3 | Locked',
      'Rent 2 | Rentals',
      'Rent 1',
      'Rentals | Tag · 1 sheet',
    ]);
    expect(await page.locator('[cmdk-item] .font-semibold').first().textContent()).toBe('Rent');
  });

  it('"zzz" shows the first three commands in scope All, and the empty line in scope Sheets', async () => {
    await setQuery(page, 'zzz');
    await expect
      .poll(() => groups(page))
      .toEqual([{ heading: 'Commands', rows: ['New sheet | C', 'Refresh rates | Ctrl + R', 'Tags'] }]);
    const scopes = page.getByRole('group', { name: 'Search in' }).getByRole('button');
    expect(await scopes.allInnerTexts()).toEqual(['All', 'Sheets', 'Lines', 'Commands']);
    await scopes.getByText('Sheets').click();
    expect(await page.getByRole('button', { name: 'Sheets', pressed: true }).count()).toBe(1);
    await page.getByText('Nothing matches “zzz”.').waitFor();
    expect(await groups(page)).toEqual([]);
    await scopes.getByText('Commands').click();
    await setQuery(page, 'tra');
    await expect.poll(() => groups(page)).toEqual([{ heading: 'Commands', rows: ['Trash'] }]);
    await scopes.getByText('All').click();
  });

  it('a pasted share link shows its group in every scope; nine letters show none', async () => {
    await setQuery(page, 'https://vorlin.app/s/abcdefghi');
    await page.waitForTimeout(200);
    expect(await headings(page)).not.toContain('Share link');
    await setQuery(page, 'https://vorlin.app/s/abcdefghij?x=1');
    for (const scope of ['All', 'Sheets', 'Lines', 'Commands']) {
      await page.getByRole('group', { name: 'Search in' }).getByText(scope, { exact: true }).click();
      await expect
        .poll(async () => (await groups(page))[0])
        .toEqual({
          heading: 'Share link',
          rows: ['That link has been turned off'],
        });
    }
    await page.getByRole('group', { name: 'Search in' }).getByText('All', { exact: true }).click();
    // Looked up once, never again on a failure.
    expect((await rig.control.requests('/links/abcdefghij')).length).toBe(1);
  });

  it('Up from the first row wraps to the last; Escape closes and empties the query, the scope stays', async () => {
    await setQuery(page, '');
    await page.getByRole('group', { name: 'Search in' }).getByText('Commands', { exact: true }).click();
    await field(page).focus();
    await expect.poll(() => page.locator('[cmdk-item][data-selected=true]').innerText()).toMatch(/^New sheet/);
    await page.keyboard.press('ArrowUp');
    await expect.poll(() => page.locator('[cmdk-item][data-selected=true]').innerText()).toBe('Switch to dark');
    await page.keyboard.press('ArrowDown');
    await expect.poll(() => page.locator('[cmdk-item][data-selected=true]').innerText()).toMatch(/^New sheet/);
    await setQuery(page, 'rent');
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached' });
    await openPalette(page);
    expect(await field(page).inputValue()).toBe('');
    expect(await page.getByRole('button', { name: 'Commands', pressed: true }).count()).toBe(1);
    await page.getByRole('group', { name: 'Search in' }).getByText('All', { exact: true }).click();
    // Opened again while the closing is still drawn (the overlay gone, the card not yet): the
    // field has the focus and the card takes clicks.
    await page.keyboard.press('Escape');
    await page.waitForTimeout(175);
    await openPalette(page);
    await page.getByRole('group', { name: 'Search in' }).getByText('Lines', { exact: true }).click({ timeout: 5000 });
    await page.getByRole('group', { name: 'Search in' }).getByText('All', { exact: true }).click();
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached' });
  });

  it('choosing a row, or the shortcut, keeps the query for the next opening', async () => {
    await openPalette(page);
    await setQuery(page, 'Rent 4');
    await page.keyboard.press('Enter');
    await dialog(page).waitFor({ state: 'detached' });
    expect(await hash(page)).toBe(`#/sheets/${user.id(4)}`);
    await openPalette(page);
    expect(await field(page).inputValue()).toBe('Rent 4');
    await page.keyboard.press('Control+k');
    await dialog(page).waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Search (Ctrl+K)' }).click();
    await dialog(page).waitFor();
    expect(await field(page).inputValue()).toBe('Rent 4');
  });

  it('Ctrl+Enter on a sheet row opens it in a window of its own', async () => {
    await page.evaluate(() => (window as any).__platform.answer('openSheetWindow', { value: undefined }));
    await setQuery(page, 'Rent 5');
    await expect.poll(() => page.locator('[cmdk-item][data-selected=true]').innerText()).toBe('Rent 5');
    await page.keyboard.press('Control+Enter');
    await dialog(page).waitFor({ state: 'detached' });
    expect(await rig.platformLog(page, 'openSheetWindow')).toEqual([{ member: 'openSheetWindow', args: [user.id(5)] }]);
    expect(await hash(page)).toBe(`#/sheets/${user.id(4)}`);
  });

  it('looks as it should: 640 px wide, 120 px from the top, 52 px search row', async () => {
    await openPalette(page);
    await expect
      .poll(async () => {
        const box = (await dialog(page).boundingBox())!;
        return [box.width, box.y];
      })
      .toEqual([640, 120]);
    const row = await field(page).evaluate((input) => {
      const wrapper = input.parentElement!;
      return [
        wrapper.getBoundingClientRect().height,
        getComputedStyle(input).fontSize,
        input.getAttribute('placeholder'),
      ];
    });
    expect(row).toEqual([52, '16px', 'Search sheets, lines and commands']);
    expect(await dialog(page).getByText('esc', { exact: true }).count()).toBe(1);
    await page.keyboard.press('Escape');
    expect(rig.pageErrors(page)).toEqual([]);
  });
});

describe('the line search', () => {
  it('waits for 150 ms of stillness, asks once per text and keeps the answer 10 s; null lines are dropped', async () => {
    const user = await userWithSheets(1);
    const hits = [
      ...Array.from({ length: 9 }, (_, i) => ({
        sheetId: user.id(1),
        line: i,
        snippet: `rent ${i} = 1200`,
        title: 'Rent 1',
      })),
      { sheetId: user.id(1), line: null, snippet: 'Rent 1', title: 'Rent 1' },
    ];
    await rig.control.fault({ method: 'GET', path: '/search', status: 200, json: { results: hits }, times: 1 });
    const page = await rig.openApp(await rig.newContext(), {
      token: user.token,
      path: '/sheets',
      stubPages: true,
      clock: true,
    });
    await page.locator('main header').waitFor();
    await openPalette(page);
    await page.clock.pauseAt(Date.now() + 60_000);
    await field(page).pressSequentially('rent');
    await page.clock.runFor(149);
    await page.waitForTimeout(200);
    expect(await searches()).toEqual([]);
    await page.clock.runFor(1);
    await expect.poll(() => searches()).toEqual(['/search?q=rent']);
    // The cache tells its screens through timers of its own: let time flow again.
    await page.clock.resume();
    const lineRows = async () => (await groups(page)).find((group) => group.heading === 'Lines')?.rows;
    await expect.poll(async () => (await lineRows())?.length).toBe(8);
    expect((await lineRows())![0]).toBe('≡ | rent 0 = 1200 | Rent 1');

    // The same text again within 10 s: the kept answer.
    await page.keyboard.press('Escape');
    await openPalette(page);
    await field(page).pressSequentially('rent');
    await expect.poll(async () => (await lineRows())?.length).toBe(8);
    await page.waitForTimeout(400);
    expect(await searches()).toEqual(['/search?q=rent']);
    // Ten seconds on, the text is asked again.
    await page.keyboard.press('Escape');
    await page.clock.fastForward(10_000);
    await openPalette(page);
    await field(page).pressSequentially('rent');
    await expect.poll(() => searches()).toEqual(['/search?q=rent', '/search?q=rent']);
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });
});

describe('share links in the palette', () => {
  it('a live link reads "Join “…”" with its owner and members; choosing it joins and opens the sheet', async () => {
    const owner = await rig.signedInUser({ name: 'Olga' });
    await rig.call(owner.token, 'POST', '/sheets', { id: 'trip', title: 'Trip' });
    const link = await rig.call(owner.token, 'POST', '/sheets/trip/links', { role: 'editor' });
    const guest = await rig.signedInUser();
    const page = await open(guest.token);
    await openPalette(page);
    await setQuery(page, link.url);
    await expect
      .poll(async () => (await groups(page))[0])
      .toEqual({
        heading: 'Share link',
        rows: ['Join “Trip” | Olga · 1 person'],
      });
    await page.keyboard.press('Enter');
    await expect.poll(() => hash(page)).toBe('#/sheets/trip');
    const joins = (await rig.control.requests()).filter((r) => r.path === `/links/${link.token}/join`);
    expect(joins.map((r) => r.method)).toEqual(['POST']);
    await page.context().close();
  });
});

describe('the lock command', () => {
  it('is there on an unlocked sheet and on a locked one unlocked here, never on a locked page', async () => {
    const user = await userWithSheets(2);
    await rig.call(user.token, 'PUT', '/me/lock-pin', { pin: '1234' });
    await rig.call(user.token, 'PATCH', `/sheets/${user.id(2)}/me`, { locked: true });
    const page = await open(user.token, `/sheets/${user.id(1)}`);
    await rig.modules(page, { unlocked: '/account/unlocked.ts' });
    await rig.control.clearRequests();
    const commands = async () => (await groups(page)).find((group) => group.heading === 'Commands')?.rows;

    await openPalette(page);
    expect((await commands())![1]).toBe('Lock this sheet | Ctrl + L');
    await page.getByRole('option', { name: /Lock this sheet/ }).click();
    await expect
      .poll(async () => (await rig.control.requests(`/sheets/${user.id(1)}/me`)).map((r) => r.body))
      .toEqual([{ locked: true }]);

    await page.evaluate((id) => (location.hash = `#/sheets/${id}`), user.id(2));
    await page.getByText(/ is locked$/).waitFor();
    await openPalette(page);
    expect(await commands()).toEqual([
      'New sheet | C',
      'Refresh rates | Ctrl + R',
      'Tags',
      'Trash',
      'Settings | Ctrl + ,',
      'Switch to dark',
    ]);
    await page.evaluate((id) => (window as any).__modules.unlocked.markUnlocked(id), user.id(2));
    await expect.poll(async () => (await commands())![1]).toBe('Remove this sheet’s lock | Ctrl + L');
    await page.getByRole('option', { name: /Remove this sheet’s lock/ }).click();
    await expect
      .poll(async () => (await rig.control.requests(`/sheets/${user.id(2)}/me`)).map((r) => r.body))
      // The sheet's route marked it opened first, as it does for a locked sheet.
      .toEqual([{ opened: true }, { locked: false }]);
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });
});

describe('the window keys', () => {
  it('C makes a sheet, but not in the palette’s field or while it is open; Shift+C does too', async () => {
    const user = await userWithSheets(0);
    const page = await open(user.token);
    const posts = async () => (await rig.control.requests('/sheets')).filter((r) => r.method === 'POST').length;
    await openPalette(page);
    await page.keyboard.type('c');
    expect(await field(page).inputValue()).toBe('c');
    await page.getByRole('group', { name: 'Search in' }).getByText('Sheets', { exact: true }).focus();
    await page.keyboard.press('c');
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached' });
    expect(await posts()).toBe(0);
    await page.keyboard.press('Shift+C');
    await expect.poll(() => hash(page)).toMatch(/^#\/sheets\/[0-9a-f-]{36}\?first=true$/);
    await expect.poll(posts).toBe(1);
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });

  it('Ctrl+P does nothing off a sheet page and is left to a sheet page; Ctrl+N makes a sheet', async () => {
    const user = await userWithSheets(1);
    const page = await open(user.token);
    const pressed = (key: string) =>
      page.evaluate((k) => {
        const event = new KeyboardEvent('keydown', { key: k, ctrlKey: true, bubbles: true, cancelable: true });
        document.body.dispatchEvent(event);
        return event.defaultPrevented;
      }, key);
    expect(await pressed('p')).toBe(true);
    await page.evaluate((id) => (location.hash = `#/sheets/${id}`), user.id(1));
    await page.locator('section[aria-label="Sheet"] .cm-content').waitFor();
    // The sheet page's own key: it prints the sheet.
    expect(await pressed('p')).toBe(true);
    await expect.poll(async () => (await rig.platformLog(page, 'print')).length, { timeout: 10_000 }).toBe(1);
    expect(await pressed('n')).toBe(true);
    await expect.poll(() => hash(page)).toMatch(/\?first=true$/);
    await page.context().close();
  });

  it('"Switch to dark" writes the preference and draws the window dark', async () => {
    const user = await userWithSheets(0);
    const page = await open(user.token);
    await openPalette(page);
    await setQuery(page, 'dark');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true);
    await expect
      .poll(async () => (await rig.control.requests('/me/preferences')).map((r) => [r.method, r.body]))
      .toEqual([['PATCH', { appearance: 'dark' }]]);
    await openPalette(page);
    await setQuery(page, 'switch');
    await expect.poll(async () => (await groups(page))[0]?.rows).toEqual(['Switch to light']);
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });
});
