// The shell in Chromium over the real start-up and the local server, with stand-in pages in
// its routes: the sidebar's rows and sections, its width and resize edge, the narrow
// window's overlay, renaming and deleting a tag, making a sheet, and the drag regions.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { waitForShellPage, type Viewport } from '../../testing/rig.ts';
import { appRigForFile } from '../../testing/appRigForFile.ts';

const rig = appRigForFile();

interface Shell {
  page: Page;
  token: string;
}

/** A signed-in window at the path, with local storage set before the interface loads. */
async function openShell(
  options: { path?: string; viewport?: Viewport; storage?: Record<string, string>; token?: string } = {},
): Promise<Shell> {
  const token = options.token ?? (await rig.signedInUser()).token;
  const context = await rig.newContext({ viewport: options.viewport ?? { width: 1000, height: 700 } });
  if (options.storage) {
    await context.addInitScript((entries) => {
      if (sessionStorage.getItem('storage-set')) return;
      sessionStorage.setItem('storage-set', '1');
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    }, options.storage);
  }
  const page = await rig.openApp(context, { token, path: options.path ?? '/sheets', stubPages: true });
  await waitForShellPage(page);
  return { page, token };
}

const sidebar = (page: Page) => page.getByRole('complementary', { name: 'Sheets' });
const stored = (page: Page, key: string) => page.evaluate((k) => localStorage.getItem(k), key);
const hash = (page: Page) => page.evaluate(() => location.hash);

async function sidebarWidth(page: Page): Promise<number | null> {
  if ((await sidebar(page).count()) === 0) return null;
  return (await sidebar(page).boundingBox())!.width;
}

/** Presses the resize edge, moves the pointer to x and lets go. */
async function dragEdgeTo(page: Page, x: number): Promise<void> {
  const edge = (await page.getByRole('separator', { name: 'Sidebar width' }).boundingBox())!;
  const y = edge.y + edge.height / 2;
  await page.mouse.move(edge.x + edge.width / 2, y);
  await page.mouse.down();
  await page.mouse.move(x + 30, y, { steps: 4 });
  await page.mouse.move(x, y, { steps: 4 });
  await page.mouse.up();
}

async function sheetIds(page: Page): Promise<string[]> {
  await rig.modules(page, { cache: '/sync/cache.ts' });
  return page.evaluate(() =>
    ((window as any).__modules.cache.queryClient.getQueryData(['sheets']) ?? []).map((s: { id: string }) => s.id),
  );
}

/** The ids of the sheets this window keeps to send again. */
async function pendingIds(page: Page): Promise<string[]> {
  await rig.modules(page, { kept: '/sync/kept.ts' });
  return page.evaluate(() => (window as any).__modules.kept.pendingSheets().map((s: { id: string }) => s.id));
}

describe('the sidebar', () => {
  it('shows the navigation rows with counts above 0, the sections that have rows, and the active row', async () => {
    const owner = await rig.signedInUser({ name: 'Olga' });
    const guest = await rig.signedInUser();
    const now = Date.now();
    for (const [id, title] of [
      ['shared-one', 'Trip'],
      ['pinned-one', 'Budget'],
      ['plain-one', 'Notes'],
    ])
      await rig.call(owner.token, 'POST', '/sheets', { id, title });
    const link = await rig.call(owner.token, 'POST', '/sheets/shared-one/links', { role: 'editor' });
    await rig.call(guest.token, 'POST', `/links/${link.token}/join`);
    await rig.call(owner.token, 'PATCH', '/sheets/pinned-one/me', { pinned: true });
    await rig.call(owner.token, 'PATCH', '/sheets/shared-one/me', { opened: true });
    const tag = await rig.call(owner.token, 'POST', '/tags', { name: 'Travel' });
    await rig.call(owner.token, 'POST', '/tags', { name: 'Empty' });
    await rig.call(owner.token, 'PUT', '/sheets/shared-one/tags', { tagIds: [tag.id] });
    expect(Date.now() - now).toBeLessThan(30_000);

    const { page } = await openShell({ token: owner.token, path: '/sheets/shared-one' });
    const rows = sidebar(page).getByRole('link');
    await expect
      .poll(() => rows.allInnerTexts())
      .toEqual(['All sheets\n3', 'Shared\n1', 'Tags', 'Trash', 'Travel\n1', 'Empty', 'Budget', '≡\nTrip', '≡\nNotes']);
    const headings = await sidebar(page).locator('[data-slot=fold-section] button[aria-expanded]').allInnerTexts();
    expect(headings).toEqual(['Sheet tags', 'Pinned', 'Recent']);
    // The recent sheet is shared: its row says so; the page shown is its row, and only that one.
    expect(await sidebar(page).getByRole('img', { name: 'Shared' }).count()).toBe(1);
    expect(await sidebar(page).locator('[aria-current=page]').allInnerTexts()).toEqual(['≡\nTrip']);
    await sidebar(page).getByRole('link', { name: 'Tags' }).click();
    expect(await hash(page)).toBe('#/tags');
    expect(await sidebar(page).locator('[aria-current=page]').allInnerTexts()).toEqual(['Tags']);
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });

  it('in a 1000 px window: 380 draws 352 and stays 380; the edge closes, stores 200 or resets to 244', async () => {
    const { page } = await openShell({ storage: { 'vorlin.sidebarWidth': '380' } });
    expect(await sidebarWidth(page)).toBe(352);
    expect(await stored(page, 'vorlin.sidebarWidth')).toBe('380');

    // A drag that wants less than 140 px closes the sidebar, keeping the width it had.
    await dragEdgeTo(page, 100);
    await expect.poll(() => sidebarWidth(page)).toBeNull();
    expect(await stored(page, 'vorlin.sidebarOpen')).toBe('false');
    expect(await stored(page, 'vorlin.sidebarWidth')).toBe('380');
    await page.getByRole('button', { name: 'Show the sidebar' }).click();
    await expect.poll(() => sidebarWidth(page)).toBe(352);

    // Ending between 140 and 200 stores 200; a double-click stores 244.
    await dragEdgeTo(page, 170);
    await expect.poll(() => stored(page, 'vorlin.sidebarWidth')).toBe('200');
    expect(await sidebarWidth(page)).toBe(200);
    expect(await page.evaluate(() => [document.body.style.cursor, document.body.style.userSelect])).toEqual(['', '']);
    await page.getByRole('separator', { name: 'Sidebar width' }).dblclick();
    await expect.poll(() => stored(page, 'vorlin.sidebarWidth')).toBe('244');
    expect(await sidebarWidth(page)).toBe(244);

    // The drag draws as it goes and stores only when it ends.
    const edge = (await page.getByRole('separator', { name: 'Sidebar width' }).boundingBox())!;
    await page.mouse.move(edge.x + 4, edge.y + 100);
    await page.mouse.down();
    await page.mouse.move(300, edge.y + 100, { steps: 5 });
    expect(await sidebarWidth(page)).toBe(300);
    expect(await page.evaluate(() => document.body.style.cursor)).toBe('col-resize');
    expect(await stored(page, 'vorlin.sidebarWidth')).toBe('244');
    await page.mouse.up();
    await expect.poll(() => stored(page, 'vorlin.sidebarWidth')).toBe('300');
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });

  it('in an 800 px window: the overlay instead of the docked sidebar, closed by navigating and by widening', async () => {
    const { page } = await openShell({ viewport: { width: 800, height: 600 } });
    expect(await sidebarWidth(page)).toBeNull();
    expect(await stored(page, 'vorlin.sidebarOpen')).toBeNull();
    const show = page.getByRole('button', { name: 'Show the sidebar' });
    await show.hover();
    await expect.poll(() => page.getByRole('tooltip').textContent()).toBe('Show the sidebar  Ctrl+Shift+S');

    await page.keyboard.press('Control+Shift+S');
    await sidebar(page).waitFor();
    const panel = await page.locator('[data-slot=sidebar-overlay]').boundingBox();
    expect(panel).toMatchObject({ x: 0, y: 0, height: 600 });
    expect(await page.getByRole('button', { name: 'Search (Ctrl+K)' }).count()).toBe(1);
    expect(await page.getByRole('button', { name: 'New sheet (C)' }).count()).toBe(1);
    await page.keyboard.press('Control+Shift+S');
    await expect.poll(() => sidebarWidth(page)).toBeNull();
    expect(await stored(page, 'vorlin.sidebarOpen')).toBeNull();

    // A click on the scrim closes it; so does a route change.
    await show.click();
    await page.locator('[data-slot=sidebar-scrim]').click({ position: { x: 700, y: 300 } });
    await expect.poll(() => sidebarWidth(page)).toBeNull();
    await show.click();
    await sidebar(page).getByRole('link', { name: 'Trash' }).click();
    expect(await hash(page)).toBe('#/trash');
    await expect.poll(() => sidebarWidth(page)).toBeNull();

    // Widening past 848 px closes the overlay and docks the sidebar.
    await show.click();
    await page.setViewportSize({ width: 900, height: 600 });
    await expect.poll(() => page.locator('[data-slot=sidebar-overlay]').count()).toBe(0);
    expect(await sidebarWidth(page)).toBe(244);
    await page.setViewportSize({ width: 800, height: 600 });
    await expect.poll(() => sidebarWidth(page)).toBeNull();
    expect(await stored(page, 'vorlin.sidebarOpen')).toBeNull();

    // In a wide window the shortcut opens and closes the docked sidebar, and stores it.
    await page.setViewportSize({ width: 1000, height: 600 });
    await page.keyboard.press('Control+Shift+S');
    await expect.poll(() => sidebarWidth(page)).toBeNull();
    expect(await stored(page, 'vorlin.sidebarOpen')).toBe('false');
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });

  it('marks the title row and its space as drag regions, never their buttons', async () => {
    const { page } = await openShell();
    const marks = await page.evaluate(() => {
      const region = (element: Element | null) =>
        element && (getComputedStyle(element) as unknown as Record<string, string>).webkitAppRegion;
      const search = document.querySelector('[aria-label="Search (Ctrl+K)"]')!;
      const row = search.parentElement!;
      return {
        row: [row.getAttribute('data-vorlin-drag-region'), region(row), row.getBoundingClientRect().height],
        space: row.firstElementChild!.getAttribute('data-vorlin-drag-region'),
        buttons: [...row.querySelectorAll('button')].map((b) => b.getAttribute('data-vorlin-drag-region')),
      };
    });
    expect(marks).toEqual({ row: ['true', 'drag', 50], space: 'true', buttons: [null, null] });
    for (const [name, tip] of [
      ['Search (Ctrl+K)', 'Search  Ctrl+K'],
      ['New sheet (C)', 'New sheet  C'],
    ]) {
      await page.getByRole('button', { name }).hover();
      await expect.poll(() => page.getByRole('tooltip').allTextContents()).toContain(tip);
    }
    await page.context().close();
  });
});

describe('a sheet tag in the sidebar', () => {
  async function tagShell(name = 'Travel') {
    const user = await rig.signedInUser();
    const tag = await rig.call(user.token, 'POST', '/tags', { name });
    const shell = await openShell({ token: user.token });
    return { ...shell, tag };
  }

  async function rename(page: Page, name: string) {
    await sidebar(page).getByRole('link', { name }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    const field = page.getByRole('textbox', { name: `Rename ${name}` });
    await expect.poll(() => field.evaluate((input) => input === document.activeElement)).toBe(true);
    return field;
  }

  const renames = async () =>
    (await rig.control.requests()).filter((r) => r.method === 'PATCH' && r.path.startsWith('/tags/'));

  it('renames on Enter with the trimmed name; sends nothing when empty, unchanged, or after Escape', async () => {
    const { page, tag } = await tagShell();
    const field = await rename(page, 'Travel');
    expect(
      await field.evaluate((input: HTMLInputElement) => [
        input.selectionStart,
        input.selectionEnd,
        input.selectionDirection,
        input.maxLength,
      ]),
    ).toEqual([0, 6, 'backward', 40]);
    await page.keyboard.type('  Trips  ');
    await page.keyboard.press('Enter');
    await sidebar(page).getByRole('link', { name: 'Trips' }).waitFor();
    expect((await renames()).map((r) => [r.path, r.body])).toEqual([[`/tags/${tag.id}`, { name: 'Trips' }]]);

    await rig.control.clearRequests();
    for (const finish of ['empty', 'unchanged', 'escape'] as const) {
      const again = await rename(page, 'Trips');
      if (finish === 'empty') {
        await page.keyboard.press('Backspace');
        await page.keyboard.type('   ');
        await page.keyboard.press('Enter');
      } else if (finish === 'unchanged') {
        await page.keyboard.press('Enter');
      } else {
        await page.keyboard.type('Other');
        await page.keyboard.press('Escape');
        expect(await again.count()).toBe(0);
        await page.locator('main').click({ position: { x: 200, y: 300 } });
      }
      await sidebar(page).getByRole('link', { name: 'Trips' }).waitFor();
    }
    await page.waitForTimeout(300);
    expect(await renames()).toEqual([]);
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });

  it('a refused rename shows why; the key C typed in the field makes no sheet', async () => {
    const { page, tag } = await tagShell();
    await rig.control.fault({ method: 'PATCH', path: `/tags/${tag.id}`, status: 409, json: { code: 'tag_exists' } });
    await rename(page, 'Travel');
    await page.keyboard.type('cc');
    await page.keyboard.press('Enter');
    await page.getByText('You already have a tag with that name.').waitFor();
    expect(await sidebar(page).getByRole('link', { name: 'Travel' }).count()).toBe(1);
    expect((await rig.control.requests('/sheets')).filter((r) => r.method === 'POST')).toEqual([]);
    await page.context().close();
  });

  it('Delete removes it at once, without asking; from its own page it goes to "/tags"', async () => {
    const { page, tag } = await tagShell();
    await sidebar(page).getByRole('link', { name: 'Travel' }).click();
    expect(await hash(page)).toBe(`#/tags/${tag.id}`);
    await sidebar(page).getByRole('link', { name: 'Travel' }).click({ button: 'right' });
    const menu = page.getByRole('menu');
    await expect.poll(async () => (await menu.boundingBox())!.width).toBe(192);
    expect(await menu.getByRole('menuitem').allInnerTexts()).toEqual(['Rename', 'Delete']);
    await page.getByRole('menuitem', { name: 'Delete' }).click();
    await expect.poll(() => hash(page)).toBe('#/tags');
    await expect.poll(() => sidebar(page).getByRole('link', { name: 'Travel' }).count()).toBe(0);
    expect((await rig.control.requests(`/tags/${tag.id}`)).map((r) => r.method)).toEqual(['DELETE']);
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });
});

describe('New sheet', () => {
  it('lists the sheet and opens it before the server answers', async () => {
    const { page } = await openShell();
    await rig.control.fault({ method: 'POST', path: '/sheets', delayMs: 3000, times: 1 });
    await page.getByRole('button', { name: 'New sheet (C)' }).click();
    await expect.poll(() => hash(page)).toMatch(/^#\/sheets\/[0-9a-f-]{36}\?first=true$/);
    const id = (await hash(page)).slice('#/sheets/'.length, -'?first=true'.length);
    expect((await sheetIds(page))[0]).toBe(id);
    expect(await sidebar(page).locator('[aria-current=page]').count()).toBe(1);
    // The server has not answered yet: it lists no sheet.
    const token = await page.evaluate(() => localStorage.getItem('test.token')!);
    expect((await rig.call(token, 'GET', '/sheets')).sheets).toEqual([]);
    await expect.poll(async () => (await rig.call(token, 'GET', '/sheets')).sheets.length, { timeout: 8000 }).toBe(1);
    await page.context().close();
  });

  it('without an answer it stays listed and pending, and goes out when the window is online again', async () => {
    const { page } = await openShell();
    await sheetIds(page);
    await pendingIds(page);
    await page.context().setOffline(true);
    await page.getByRole('button', { name: 'New sheet (C)' }).click();
    await expect.poll(() => pendingIds(page).then((ids) => ids.length)).toBe(1);
    const id = (await hash(page)).slice('#/sheets/'.length, -'?first=true'.length);
    expect(await pendingIds(page)).toEqual([id]);
    expect(await sheetIds(page)).toEqual([id]);
    expect(await sidebar(page).getByRole('link', { name: 'All sheets' }).innerText()).toBe('All sheets\n1');
    expect((await rig.control.requests('/sheets')).filter((r) => r.method === 'POST')).toEqual([]);

    // Back online, the window sends it.
    await page.context().setOffline(false);
    await expect
      .poll(async () =>
        (await rig.control.requests('/sheets'))
          .filter((r) => r.method === 'POST')
          .map((r) => (r.body as { id: string }).id),
      )
      .toEqual([id]);
    await expect.poll(() => pendingIds(page)).toEqual([]);
    expect(await sheetIds(page)).toEqual([id]);
    await page.context().close();
  });
});
