// The selection bar in Chromium against the local server: its items and chips, duplicating
// (read back from the server), locking with a first PIN, unlocking only what this run
// unlocked, deleting and leaving, adding a tag, and the keys it leaves alone.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { appRigForFile } from '../../testing/appRigForFile.ts';
import { bar, openList, seedUser, serverTags, table, writeContent, type SheetSeed } from './testing/listRig.ts';

const rig = appRigForFile();

let made = 0;
/** A user with these sheets (ids made unique here), the list open and the named ones selected. */
async function listWith(sheets: SheetSeed[], selected: string[], options: { tags?: string[]; locked?: string[] } = {}) {
  made += 1;
  const id = (name: string) => `bar${made}-${name}`;
  const seeded = await seedUser(rig, {
    tags: options.tags,
    sheets: sheets.map((seed) => ({ ...seed, id: id(seed.id) })),
  });
  for (const name of options.locked ?? [])
    await rig.call(seeded.token, 'PATCH', `/sheets/${id(name)}/me`, { locked: true });
  const page = await openList(rig, seeded.token);
  await table(page).waitFor();
  // A sheet of two tags shows twice; either box toggles it.
  for (const title of selected)
    await page
      .getByRole('checkbox', { name: `Select ${title}` })
      .first()
      .click();
  await rig.control.clearRequests();
  return { ...seeded, page, id };
}

const button = (page: Page, name: string | RegExp) => bar(page).getByRole('button', { name });
const changes = async () =>
  (await rig.control.requests()).filter((r) => r.method !== 'GET').map((r) => `${r.method} ${r.path}`);

/** The sheet's content as the server has it. */
async function readFromServer(page: Page, id: string) {
  await rig.modules(page, { registry: '/sync/background/registry.ts' });
  return page.evaluate(
    (sheetId) => (window as any).__modules.registry.sheetAccess().readSheet(sheetId, { lines: 1, editedHere: false }),
    id,
  );
}

describe('the selection bar', () => {
  it('has its items and chips, 44 px high and centred 24 px above the bottom of the list body', async () => {
    const { page } = await listWith(
      [
        { id: 'a', title: 'Alpha' },
        { id: 'b', title: 'Beta' },
      ],
      ['Alpha'],
    );
    expect(await bar(page).getAttribute('aria-label')).toBe('1 selected');
    expect(await bar(page).locator('kbd').allInnerTexts()).toEqual([
      'Ctrl+A',
      'Ctrl+D',
      'Ctrl+L',
      'Ctrl+Backspace',
      'esc',
    ]);
    expect(await bar(page).getByRole('button').allInnerTexts()).toEqual([
      'Select all\nCtrl+A',
      'Add tag',
      'Duplicate\nCtrl+D',
      'Lock\nCtrl+L',
      'Delete\nCtrl+Backspace',
      'esc',
    ]);
    const body = (await page.locator('[data-slot=sheet-list-body]').boundingBox())!;
    // Once it has slid in.
    await expect
      .poll(async () => {
        const box = (await bar(page).boundingBox())!;
        return Math.round(body.y + body.height - (box.y + box.height));
      })
      .toBe(24);
    const barBox = (await bar(page).boundingBox())!;
    expect(barBox.height).toBe(44);
    expect(barBox.x + barBox.width / 2).toBeCloseTo(body.x + body.width / 2, 0);
    await button(page, /^Select all/).click();
    expect(await bar(page).getAttribute('aria-label')).toBe('2 selected');
    await button(page, /^Deselect all/).click();
    expect(await bar(page).count()).toBe(0);
    await page.context().close();
  });

  it('duplicates the unlocked ones with text, currency, rates and units, as read back from the server', async () => {
    const sheets = [
      { id: 'trip', title: 'Trip' },
      { id: 'rent', title: 'Rent' },
      { id: 'safe', title: 'Safe' },
    ];
    const { page, id, token } = await listWith(sheets, [], { locked: ['safe'] });
    await writeContent(rig, page, id('trip'), 'Trip', 'hotel 120 EUR\ntaxi 30 USD in EUR', {
      currency: 'EUR',
      rates: { 'USD/EUR': 0.5 },
      units: 'imperial',
    });
    await writeContent(rig, page, id('rent'), 'Rent', 'rent 900', { currency: 'GBP' });
    for (const title of ['Trip', 'Rent', 'Safe']) await page.getByRole('checkbox', { name: `Select ${title}` }).click();
    expect(await button(page, /^Lock/).count()).toBe(1);
    await button(page, /^Duplicate/).click();
    await page.getByText('Duplicated 2 sheets').waitFor({ timeout: 20_000 });
    expect(await bar(page).count()).toBe(0);

    const list = (await rig.call(token, 'GET', '/sheets')).sheets as { id: string; title: string }[];
    const copies = Object.fromEntries(list.filter((s) => s.title.endsWith(' copy')).map((s) => [s.title, s.id]));
    expect(Object.keys(copies).sort()).toEqual(['Rent copy', 'Trip copy']);
    expect(await readFromServer(page, copies['Trip copy']!)).toEqual({
      title: 'Trip copy',
      text: 'hotel 120 EUR\ntaxi 30 USD in EUR',
      currency: 'EUR',
      rates: { 'USD/EUR': 0.5 },
      units: 'imperial',
    });
    expect(await readFromServer(page, copies['Rent copy']!)).toMatchObject({ text: 'rent 900', currency: 'GBP' });
    await page.context().close();
  });

  it('Ctrl+Backspace moves only owned sheets to the Trash without asking, one toast each', async () => {
    const { page, token } = await listWith(
      [
        { id: 'a', title: 'Alpha' },
        { id: 'b', title: 'Beta' },
      ],
      ['Alpha', 'Beta'],
    );
    await page.keyboard.press('Control+Backspace');
    await expect.poll(() => page.getByText('Moved to Trash').count()).toBe(2);
    expect(await page.getByRole('dialog').count()).toBe(0);
    expect((await rig.call(token, 'GET', '/sheets')).sheets).toEqual([]);
    await page.context().close();
  });

  it('asks "Leave 1 shared sheet?" before sending anything, then trashes the own and leaves the other', async () => {
    const owner = await rig.signedInUser();
    made += 1;
    const shared = `bar${made}-shared`;
    await rig.call(owner.token, 'POST', '/sheets', { id: shared, title: 'Flat' });
    const link = await rig.call(owner.token, 'POST', `/sheets/${shared}/links`, { role: 'editor' });
    const { page, id, token } = await listWith([{ id: 'own', title: 'Mine' }], []);
    await rig.call(token, 'POST', `/links/${link.token}/join`);
    await page.reload();
    for (const title of ['Mine', 'Flat']) await page.getByRole('checkbox', { name: `Select ${title}` }).click();
    await rig.control.clearRequests();
    await button(page, /^Delete/).click();
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    expect(await dialog.getByRole('heading').innerText()).toBe('Leave 1 shared sheet?');
    expect(await dialog.innerText()).toContain(
      'You’ll lose access until someone shares it with you again. Your own sheets go to Trash.',
    );
    expect(await changes()).toEqual([]);
    await dialog.getByRole('button', { name: 'Leave' }).click();
    await expect.poll(changes).toEqual([`POST /sheets/${id('own')}/trash`, `DELETE /sheets/${shared}/me`]);
    await expect.poll(async () => (await rig.call(token, 'GET', '/sheets')).sheets).toEqual([]);
    await page.context().close();
  });

  it('adds a tag only where it is missing; without tags the menu says so', async () => {
    const { page, id, token, tagIds } = await listWith(
      [
        { id: 'a', title: 'Alpha', tags: ['Home'] },
        { id: 'b', title: 'Beta', tags: ['Work', 'Home'] },
        { id: 'c', title: 'Gamma', tags: ['Work'] },
      ],
      ['Alpha', 'Beta', 'Gamma'],
      { tags: ['Work', 'Home'] },
    );
    await button(page, 'Add tag').click();
    expect(await page.getByRole('menu').getByRole('menuitem').allInnerTexts()).toEqual(['Work', 'Home']);
    await page.getByRole('menuitem', { name: 'Home' }).click();
    await expect.poll(changes).toEqual([`PUT /sheets/${id('c')}/tags`]);
    expect((await serverTags(rig, token))[id('c')]).toEqual([tagIds.Work, tagIds.Home]);

    const bare = await listWith([{ id: 'x', title: 'Loose' }], ['Loose']);
    await button(bare.page, 'Add tag').click();
    expect(await bare.page.getByRole('menu').innerText()).toBe('No sheet tags yet');
    await bare.page.context().close();
    await page.context().close();
  });

  it('Ctrl+Shift+D and Ctrl+Alt+L do nothing here', async () => {
    const { page } = await listWith([{ id: 'a', title: 'Alpha' }], ['Alpha']);
    await page.keyboard.press('Control+Shift+D');
    await page.keyboard.press('Control+Alt+L');
    await page.waitForTimeout(400);
    expect(await changes()).toEqual([]);
    expect(await bar(page).getAttribute('aria-label')).toBe('1 selected');
    await page.context().close();
  });

  it('Lock without a PIN asks for one first, then locks all, none unlocked here', async () => {
    const { page, id } = await listWith(
      [
        { id: 'a', title: 'Alpha' },
        { id: 'b', title: 'Beta' },
      ],
      ['Alpha', 'Beta'],
    );
    await rig.answer(page, 'canUnlock', { value: true });
    await rig.answer(page, 'unlock', { value: true });
    await page.keyboard.press('Control+L');
    const dialog = page.getByRole('dialog');
    await page.getByLabel('New PIN', { exact: true }).fill('2580');
    await page.getByLabel('Type it again', { exact: true }).fill('2580');
    expect(await changes()).toEqual([]);
    await dialog.getByRole('button', { name: 'Lock sheet' }).click();
    await expect
      .poll(async () => (await changes()).sort())
      .toEqual(['PATCH /sheets/' + id('a') + '/me', 'PATCH /sheets/' + id('b') + '/me', 'PUT /me/lock-pin']);
    await expect.poll(() => button(page, /^Unlock/).count()).toBe(1);
    await rig.modules(page, { unlocked: '/account/unlocked.ts' });
    expect(await page.evaluate(() => (window as any).__modules.unlocked.unlockedSheets().size)).toBe(0);
    expect(await page.locator('[data-sonner-toast]').count()).toBe(0);
    await page.context().close();
  });

  it('Unlock takes the lock off only what this run unlocked', async () => {
    const { page, id } = await listWith(
      [
        { id: 'a', title: 'Alpha' },
        { id: 'b', title: 'Beta' },
      ],
      [],
      { locked: ['a', 'b'] },
    );
    await rig.modules(page, { unlocked: '/account/unlocked.ts' });
    await page.evaluate((sheetId) => (window as any).__modules.unlocked.markUnlocked(sheetId), id('b'));
    for (const title of ['Alpha', 'Beta']) await page.getByRole('checkbox', { name: `Select ${title}` }).click();
    await button(page, /^Unlock/).click();
    await expect.poll(changes).toEqual([`PATCH /sheets/${id('b')}/me`]);
    const body = (await rig.control.requests(`/sheets/${id('b')}/me`))[0]!.body;
    expect(body).toEqual({ locked: false });
    await page.context().close();
  });
});
