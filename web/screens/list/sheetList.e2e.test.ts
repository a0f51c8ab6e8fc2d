// The sheet list page in Chromium against the local server: the stored view and its writes,
// the empty states, the table's columns, selection by pointer and keys, dragging between
// groups, and the gallery's previews from the real engine.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startAppRig, type AppRig } from '../../testing/rig.ts';
import { hash, openList, row, seedUser, table, tableGroups } from './testing/listRig.ts';

let rig: AppRig;
beforeAll(async () => {
  rig = await startAppRig();
});
afterAll(async () => {
  await rig?.stop();
});
beforeEach(async () => {
  await rig.control.clearFaults();
  await rig.control.clearRequests();
});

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
