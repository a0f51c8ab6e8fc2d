// The sheet list page in Chromium against the local server: the stored view and its writes,
// the empty states, the table's columns, selection by pointer and keys, dragging between
// groups, and the gallery's previews from the real engine.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { appRigForFile } from '../../testing/appRigForFile.ts';
import {
  bar,
  cachedTags,
  hash,
  openList,
  row,
  seedUser,
  selectedIds,
  serverTags,
  table,
  tableGroups,
} from './testing/listRig.ts';
import { defaultSheetsView } from './view.ts';

const rig = appRigForFile();

describe('the page', () => {
  it('without a stored view: grouped by tag, newest edit first, the filter row shown', async () => {
    const { token } = await seedUser(rig, {
      tags: ['Travel', 'Home'],
      sheets: [
        { id: 'a1', title: 'Flights', tags: ['Travel', 'Home'] },
        { id: 'a2', title: 'Rent', tags: ['Home'] },
        { id: 'a3', title: 'Budget', pinned: true, tags: ['Travel'] },
        { id: 'a4', title: 'Loose' },
      ],
    });
    const page = await openList(rig, token);
    await expect
      .poll(() => tableGroups(page))
      .toEqual([
        ['pinned', ['Budget']],
        [expect.any(String), ['Flights']],
        [expect.any(String), ['Flights', 'Rent']],
        ['none', ['Loose']],
      ]);
    expect(await page.locator('h1').innerText()).toBe('All sheets');
    expect(await page.locator('[data-slot=sheet-count]').innerText()).toBe('4');
    expect(await page.locator('[data-slot=filter-row]').isVisible()).toBe(true);
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });
});

/** The bodies of the preference writes the page sent. */
async function viewWrites(): Promise<unknown[]> {
  return (await rig.control.requests('/me/preferences'))
    .filter((r) => r.method === 'PATCH')
    .map((r) => (r.body as { sheetsView: unknown }).sheetsView);
}

const defaults = defaultSheetsView;

describe('the routes', () => {
  it('"/" goes to "/sheets" and "/tag/<id>" to "/tags/<id>", replacing the entry; "New sheet" opens the new sheet', async () => {
    const { token, tagIds } = await seedUser(rig, {
      tags: ['Home'],
      sheets: [{ id: 'route1', title: 'Rent', tags: ['Home'] }],
    });
    const page = await openList(rig, token, { path: '/' });
    // The stand-in pages' flag of the test page's address rides along on a redirect.
    const route = async () => (await hash(page)).replace('?pages=stub', '');
    await expect.poll(route).toBe('#/sheets');
    const entries = await page.evaluate(() => history.length);
    await page.evaluate((id) => (location.hash = `#/tag/${id}`), tagIds.Home!);
    await expect.poll(route).toBe(`#/tags/${tagIds.Home}`);
    await expect.poll(() => page.locator('h1').innerText()).toBe('Home');
    // The tag's own page has no tag chip; the entry of "/tag/…" was replaced.
    expect(await page.locator('[data-slot=filter-row]').getByRole('button', { name: /^Tag:/ }).count()).toBe(0);
    expect(await page.evaluate(() => history.length)).toBe(entries + 1);

    await page.locator('main header').getByRole('button', { name: 'New sheet' }).click();
    await expect.poll(() => hash(page)).toMatch(/^#\/sheets\/[0-9a-f-]{36}\?first=true$/);
    await expect.poll(async () => (await rig.call(token, 'GET', '/sheets')).sheets.length).toBe(2);
    await page.context().close();
  });

  it('hides the words of "Filter" and "New sheet" in a window narrower than 480 px', async () => {
    const { token } = await seedUser(rig, { sheets: [{ id: 'narrow1', title: 'Rent' }] });
    const page = await openList(rig, token, { viewport: { width: 470, height: 700 } });
    const header = page.locator('main header');
    await header.getByRole('button', { name: 'New sheet' }).waitFor();
    expect(await header.getByRole('button', { name: 'Filter' }).innerText()).toBe('');
    expect(await header.getByRole('button', { name: 'New sheet' }).innerText()).toBe('');
    await page.context().close();
  });
});

describe('the stored view', () => {
  it('Gallery shows one ungrouped grid; List groups by tag again after "None"; each write is the whole record', async () => {
    const { token } = await seedUser(rig, {
      tags: ['Home'],
      sheets: [
        { id: 'v1', title: 'Rent', tags: ['Home'] },
        { id: 'v2', title: 'Loose' },
      ],
    });
    const page = await openList(rig, token);
    await row(page, 'Rent').waitFor();
    await rig.control.clearRequests();

    await page.getByRole('group', { name: 'View' }).getByRole('button', { name: 'Gallery' }).click();
    const gallery = page.locator('[data-slot=sheet-gallery]');
    await gallery.waitFor();
    expect(await gallery.locator('section').count()).toBe(1);
    expect(await gallery.locator('h2').count()).toBe(0);
    expect(await gallery.getByRole('button', { name: 'Rent' }).count()).toBe(1);

    await page.getByRole('button', { name: 'List' }).click();
    await page.getByRole('button', { name: 'Group by' }).click();
    await page.getByRole('menuitem', { name: 'None' }).click();
    await expect.poll(() => tableGroups(page)).toEqual([['all', ['Rent', 'Loose']]]);
    await page.getByRole('button', { name: 'Gallery' }).click();
    await gallery.waitFor();
    await page.getByRole('button', { name: 'List' }).click();
    await expect
      .poll(() => tableGroups(page))
      .toEqual([
        [expect.any(String), ['Rent']],
        ['none', ['Loose']],
      ]);
    await expect.poll(viewWrites).toHaveLength(5);
    expect(await viewWrites()).toEqual([
      { ...defaults, view: 'gallery' },
      { ...defaults, view: 'list' },
      { ...defaults, view: 'list', group: 'none' },
      { ...defaults, view: 'gallery', group: null },
      { ...defaults, view: 'list', group: null },
    ]);
    // The same view pressed again still writes, resetting the grouping.
    await page.getByRole('button', { name: 'List' }).click();
    await expect.poll(viewWrites).toHaveLength(6);
    await page.context().close();
  });

  it('hidden filters still apply and the count follows; a refused write keeps the change with an error toast', async () => {
    const { token } = await seedUser(rig, {
      sheets: [
        { id: 'f1', title: 'Open one' },
        { id: 'f2', title: 'Other' },
      ],
      sheetsView: { ...defaults, sort: 'name' },
    });
    await rig.call(token, 'PATCH', '/sheets/f2/me', { locked: true });
    const page = await openList(rig, token);
    const count = page.locator('[data-slot=sheet-count]');
    await expect.poll(() => count.innerText()).toBe('2');
    await page.locator('[data-slot=filter-row]').getByRole('button', { name: 'Locked' }).click();
    await expect.poll(() => count.innerText()).toBe('1');
    await page.getByRole('button', { name: 'Filter' }).click();
    await expect.poll(() => page.locator('[data-slot=filter-row]').count()).toBe(0);
    expect(await count.innerText()).toBe('1');
    expect(await tableGroups(page)).toEqual([['none', ['Other']]]);
    expect((await viewWrites()).at(-1)).toEqual({ ...defaults, sort: 'name', locked: true, showFilters: false });

    await rig.control.fault({ method: 'PATCH', path: '/me/preferences', status: 500 });
    await page.getByRole('button', { name: 'Gallery' }).click();
    await page.locator('[data-sonner-toast][data-type=error]').waitFor();
    await page.waitForTimeout(300);
    expect(await page.locator('[data-slot=sheet-gallery]').count()).toBe(1);
    await page.context().close();
  });
});

describe('the empty states', () => {
  let made = 0;
  it.each([
    ['/sheets', undefined, 'All sheets', 'No sheets yet. Press C to start one.'],
    ['/shared', undefined, 'Shared', 'Sheets you share, or that friends share with you, show here.'],
    ['/tags/no-such-tag', undefined, 'Tag', 'No sheets yet. Press C to start one.'],
    ['/sheets', { ...defaults, tag: 'deleted-tag' }, 'All sheets', 'No sheets match these filters.'],
  ])('%s with %j: %s', async (path, sheetsView, title, text) => {
    // Every page but the first has one sheet, neither shared nor tagged.
    made += 1;
    const sheets = made === 1 ? [] : [{ id: `empty-${made}` }];
    const { token } = await seedUser(rig, { sheets, sheetsView });
    const page = await openList(rig, token, { path });
    await page.locator('[data-slot=empty-sheets]').waitFor();
    expect(await page.locator('[data-slot=empty-sheets]').innerText()).toBe(text);
    expect(await page.locator('h1').innerText()).toBe(title);
    if (sheetsView) {
      // A deleted tag still filters; its chip reads "any" in the accent style.
      const chip = page.locator('[data-slot=filter-row]').getByRole('button', { name: 'Tag: any' });
      expect(await chip.getAttribute('class')).toContain('text-primary');
    }
    await page.context().close();
  });
});

const headers = (page: Page) =>
  table(page)
    .getByRole('columnheader')
    .evaluateAll((cells) => cells.map((cell) => cell.getAttribute('aria-label') ?? (cell as HTMLElement).innerText));

describe('the columns', () => {
  it('follow the width of the table, not of the window', async () => {
    const { token } = await seedUser(rig, { sheets: [{ id: 'c1', title: 'Rent' }] });
    const page = await openList(rig, token, { viewport: { width: 1100, height: 700 } });
    await row(page, 'Rent').waitFor();
    const all = ['Selected', 'Name', 'Tags', 'People', 'Created', 'Edited'];
    expect(await headers(page)).toEqual(all);
    const widthTo = (px: number) => table(page).evaluate((el, w) => ((el as HTMLElement).style.width = `${w}px`), px);
    await widthTo(500);
    await expect.poll(() => headers(page)).toEqual(['Selected', 'Name', 'People', 'Edited']);
    await widthTo(820);
    await expect.poll(() => headers(page)).toEqual(all);
    await widthTo(470);
    await expect.poll(() => headers(page)).toEqual(['Selected', 'Name', 'Edited']);
    await table(page).evaluate((el) => ((el as HTMLElement).style.width = ''));
    await expect.poll(() => headers(page)).toEqual(all);

    // A wider sidebar at the same window width takes the table below 800 px.
    const edge = (await page.getByRole('separator', { name: 'Sidebar width' }).boundingBox())!;
    const y = edge.y + edge.height / 2;
    await page.mouse.move(edge.x + edge.width / 2, y);
    await page.mouse.down();
    await page.mouse.move(edge.x + 100, y, { steps: 4 });
    await page.mouse.move(edge.x + 160, y, { steps: 4 });
    await page.mouse.up();
    await expect.poll(async () => (await table(page).boundingBox())!.width).toBeLessThan(800);
    expect(await headers(page)).toEqual(['Selected', 'Name', 'Tags', 'People', 'Edited']);
    await page.context().close();
  });
});

/** Presses at the point, moves by (dx, dy) in small steps and lets go; Control held when asked. */
async function pressMoveRelease(
  page: Page,
  from: { x: number; y: number },
  to: { x: number; y: number },
  options: { control?: boolean; hold?: number } = {},
): Promise<void> {
  if (options.control) await page.keyboard.down('Control');
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 6 });
  if (options.hold) await page.waitForTimeout(options.hold);
  await page.mouse.up();
  if (options.control) await page.keyboard.up('Control');
}

async function rowBox(page: Page, title: string) {
  return (await row(page, title).boundingBox())!;
}

const centre = (box: { x: number; y: number; width: number; height: number }) => ({
  x: box.x + box.width / 2,
  y: box.y + box.height / 2,
});

const numbered = (n: number, prefix: string) =>
  Array.from({ length: n }, (_, i) => ({ id: `${prefix}${i + 1}`, title: `Sheet ${i + 1}` }));

describe('the pointer in the table', () => {
  it('3 px is a click that opens; 4 px starts a marquee that opens nothing', async () => {
    const { token } = await seedUser(rig, { sheets: numbered(3, 'p') });
    const page = await openList(rig, token);
    const first = centre(await rowBox(page, 'Sheet 1'));
    await pressMoveRelease(page, first, { x: first.x + 3, y: first.y });
    await expect.poll(() => hash(page)).toBe('#/sheets/p1');
    await page.goBack();
    await row(page, 'Sheet 1').waitFor();
    await pressMoveRelease(page, first, { x: first.x, y: first.y + 4 });
    await page.waitForTimeout(200);
    expect(await hash(page)).toBe('#/sheets');
    expect(await selectedIds(page)).toEqual(['p1']);
    expect(await page.locator('[data-slot=marquee-box]').count()).toBe(0);
    expect(await page.evaluate(() => document.body.style.userSelect)).toBe('');
    await page.context().close();
  });

  it('a marquee replaces the selection, a Ctrl-marquee adds to it; touching edges do not count', async () => {
    const { token } = await seedUser(rig, { sheets: numbered(5, 'q') });
    const page = await openList(rig, token);
    await page.getByRole('checkbox', { name: 'Select Sheet 5' }).click();
    const one = await rowBox(page, 'Sheet 1');
    const three = await rowBox(page, 'Sheet 3');
    // From the middle of the first row to the top edge of the third: the third only touches.
    await pressMoveRelease(page, { x: one.x + 200, y: one.y + 20 }, { x: one.x + 260, y: three.y });
    expect(await selectedIds(page)).toEqual(['q1', 'q2']);
    const four = centre(await rowBox(page, 'Sheet 4'));
    await pressMoveRelease(page, four, { x: four.x + 30, y: four.y + 6 }, { control: true });
    expect(await selectedIds(page)).toEqual(['q1', 'q2', 'q4']);
    expect(await bar(page).getAttribute('aria-label')).toBe('3 selected');
    await page.context().close();
  });

  it('scrolls the table while the pointer rests in its bottom band, selecting as it goes', async () => {
    const { token } = await seedUser(rig, { sheets: numbered(30, 'r') });
    const page = await openList(rig, token, { viewport: { width: 1100, height: 520 } });
    const view = (await table(page).boundingBox())!;
    const start = centre(await rowBox(page, 'Sheet 1'));
    const before = (await selectedIds(page)).length;
    await pressMoveRelease(page, start, { x: start.x + 20, y: view.y + view.height - 10 }, { hold: 700 });
    expect(before).toBe(0);
    expect(await table(page).evaluate((el) => el.scrollTop)).toBeGreaterThan(100);
    const picked = await selectedIds(page);
    expect(picked.length).toBeGreaterThan(10);
    expect(picked[0]).toBe('r1');
    await page.context().close();
  });

  it('Shift-click adds the visible range, skipping folded groups; without an anchor it opens', async () => {
    const { token } = await seedUser(rig, {
      tags: ['A', 'B', 'C'],
      sheets: [
        { id: 's1', title: 'Sheet 1', tags: ['A'] },
        { id: 's2', title: 'Sheet 2', tags: ['A'] },
        { id: 's3', title: 'Sheet 3', tags: ['B'] },
        { id: 's4', title: 'Sheet 4', tags: ['C'] },
      ],
    });
    const page = await openList(rig, token);
    await row(page, 'Sheet 4').click({ modifiers: ['Shift'] });
    await expect.poll(() => hash(page)).toBe('#/sheets/s4');
    await page.goBack();
    await row(page, 'Sheet 1').click({ modifiers: ['Control'] });
    await table(page).getByRole('button', { name: /^B/ }).click();
    await row(page, 'Sheet 4').click({ modifiers: ['Shift'] });
    expect(await selectedIds(page)).toEqual(['s1', 's2', 's4']);
    await table(page).getByRole('button', { name: /^B/ }).click();
    expect(await selectedIds(page)).toEqual(['s1', 's2', 's4']);

    // Ctrl+A selects the visible order, again clears it; Escape clears too.
    await page.keyboard.press('Control+A');
    expect(await selectedIds(page)).toEqual(['s1', 's2', 's3', 's4']);
    expect(
      await bar(page)
        .getByRole('button', { name: /Deselect all/ })
        .count(),
    ).toBe(1);
    await page.keyboard.press('Control+A');
    expect(await selectedIds(page)).toEqual([]);
    await row(page, 'Sheet 2').click({ modifiers: ['Control'] });
    await page.keyboard.press('Escape');
    expect(await selectedIds(page)).toEqual([]);
    await page.context().close();
  });

  it('with one selected a click adds another, and a double click opens it', async () => {
    const { token } = await seedUser(rig, { sheets: numbered(2, 't') });
    const page = await openList(rig, token);
    await page.getByRole('checkbox', { name: 'Select Sheet 1' }).click();
    await row(page, 'Sheet 2').click();
    expect(await selectedIds(page)).toEqual(['t1', 't2']);
    expect(await hash(page)).toBe('#/sheets');
    await row(page, 'Sheet 2').dblclick();
    await expect.poll(() => hash(page)).toBe('#/sheets/t2');
    await page.context().close();
  });
});

async function dragHandleTo(page: Page, sheetId: string, target: { x: number; y: number }): Promise<void> {
  const handle = (await page.locator(`[data-drag-handle][data-sheet-id="${sheetId}"]`).first().boundingBox())!;
  await pressMoveRelease(page, centre(handle), target);
}

const groupHeader = (page: Page, label: string) =>
  table(page).getByRole('button', { name: new RegExp(`^${label}\\s*\\d`) });

describe('dragging between groups', () => {
  let runs = 0;
  async function dragSetup() {
    runs += 1;
    const d = (n: number) => `drag${runs}-${n}`;
    const seeded = await seedUser(rig, {
      tags: ['A', 'B'],
      sheets: [
        { id: d(0), title: 'Pinned one', pinned: true, tags: ['A'] },
        { id: d(1), title: 'Sheet 1', tags: ['A'] },
        { id: d(2), title: 'Sheet 2', tags: ['A'] },
        { id: d(3), title: 'Sheet 3', tags: ['A'] },
        { id: d(4), title: 'Sheet 4', tags: ['B'] },
      ],
    });
    const page = await openList(rig, seeded.token);
    for (const n of [1, 2, 3]) await page.getByRole('checkbox', { name: `Select Sheet ${n}` }).click();
    await rig.control.clearRequests();
    return { ...seeded, page, d };
  }

  const puts = async () => (await rig.control.requests()).filter((r) => r.method === 'PUT');

  it('moves the three selected from A onto B at once, with a toast whose Undo puts them back', async () => {
    const { page, token, tagIds, d } = await dragSetup();
    await dragHandleTo(page, d(1), centre((await groupHeader(page, 'B').boundingBox())!));
    const moved = await cachedTags(rig, page);
    expect([moved[d(1)], moved[d(2)], moved[d(3)]]).toEqual([[tagIds.B], [tagIds.B], [tagIds.B]]);
    await page.getByText('Moved 3 sheets to B').waitFor();
    await expect.poll(async () => (await serverTags(rig, token))[d(2)]).toEqual([tagIds.B]);
    expect(await hash(page)).toBe('#/sheets');
    await page.locator('[data-sonner-toast]').getByRole('button', { name: 'Undo' }).click();
    await expect.poll(async () => (await cachedTags(rig, page))[d(3)]).toEqual([tagIds.A]);
    await expect.poll(async () => (await serverTags(rig, token))[d(1)]).toEqual([tagIds.A]);
    await page.context().close();
  });

  it('a refused change puts that sheet back with an error toast; the others move', async () => {
    const { page, token, tagIds, d } = await dragSetup();
    await rig.control.fault({ method: 'PUT', path: `/sheets/${d(2)}/tags`, status: 500 });
    await dragHandleTo(page, d(3), centre((await groupHeader(page, 'B').boundingBox())!));
    await page.locator('[data-sonner-toast][data-type=error]').waitFor();
    await expect
      .poll(async () => {
        const tags = await cachedTags(rig, page);
        return [tags[d(1)], tags[d(2)], tags[d(3)]];
      })
      .toEqual([[tagIds.B], [tagIds.A], [tagIds.B]]);
    expect((await serverTags(rig, token))[d(2)]).toEqual([tagIds.A]);
    await page.context().close();
  });

  it('while dragging: the ghost names what goes where, handles dim, the grabbing cursor everywhere', async () => {
    const { page, d } = await dragSetup();
    const handle = centre((await page.locator(`[data-drag-handle][data-sheet-id="${d(1)}"]`).boundingBox())!);
    await page.mouse.move(handle.x, handle.y);
    await page.mouse.down();
    await page.mouse.move(handle.x + 9, handle.y);
    expect(await page.locator('[data-slot=drag-ghost]').count()).toBe(0);
    const b = centre((await groupHeader(page, 'B').boundingBox())!);
    await page.mouse.move(b.x, b.y, { steps: 6 });
    const ghost = page.locator('[data-slot=drag-ghost]');
    await expect.poll(() => ghost.innerText()).toBe('3 sheets\n→ B');
    const ghostBox = (await ghost.boundingBox())!;
    expect([ghostBox.x - b.x, ghostBox.y - b.y]).toEqual([12, 10]);
    const look = await page.evaluate((id) => {
      const dragged = document.querySelector<HTMLElement>(`[data-drag-handle][data-sheet-id="${id}"]`)!;
      return {
        opacity: getComputedStyle(dragged).opacity,
        cursor: getComputedStyle(document.querySelector('[role=row][data-sheet-id]')!).cursor,
        target: document.querySelector<HTMLElement>('[data-drop-target]')?.dataset.groupKey,
      };
    }, d(1));
    expect(look).toEqual({ opacity: '0.5', cursor: 'grabbing', target: expect.any(String) });
    await page.mouse.up();
    await page.getByText('Moved 3 sheets to B').waitFor();
    expect(
      await page.evaluate(() => getComputedStyle(document.querySelector('[role=row][data-sheet-id]')!).cursor),
    ).toBe('default');
    expect(await ghost.count()).toBe(0);
    await page.context().close();
  });

  it('a drop on its own group or on "Pinned" changes nothing', async () => {
    const { page, d } = await dragSetup();
    const a = (await groupHeader(page, 'A').boundingBox())!;
    await dragHandleTo(page, d(1), { x: a.x + 300, y: a.y + 60 });
    await dragHandleTo(page, d(2), centre((await groupHeader(page, 'Pinned').boundingBox())!));
    await page.waitForTimeout(300);
    expect(await puts()).toEqual([]);
    expect(await page.locator('[data-sonner-toast]').count()).toBe(0);
    // Neither drag opened or toggled a sheet.
    expect(await selectedIds(page)).toEqual([d(1), d(2), d(3)]);
    await page.context().close();
  });
});
