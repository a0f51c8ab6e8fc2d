// The sheet actions in Chromium over the real start-up and the local server: the More menu and
// the keys of the sheet actions' test page (a title field, a real editor over the open sheet),
// and the context menu of the sidebar's sheet rows.
import type { BrowserContext, Page } from 'playwright-core';
import { beforeEach, describe, expect, it } from 'vitest';
import { digits } from '../../../account/locked/testing/lockedRig.ts';
import { appRigForFile } from '../../../testing/appRigForFile.ts';

/** A poll with room for a machine busy with other work. */
const eventually = <T>(read: () => T | Promise<T>) => expect.poll(read, { timeout: 10_000 });

const rig = appRigForFile();
beforeEach(async () => {
  await rig.control.firstPinNeedsCode(false);
});

let made = 0;
const newId = (name: string) => `${name}-${++made}-${Date.now().toString(36)}`;

interface Content {
  title: string;
  text: string;
  currency?: string;
  rates?: Record<string, number>;
  units?: unknown;
}

/** Writes the sheet's content on the server from a page of its own, which is closed after. */
async function writeOnServer(token: string, id: string, content: Content): Promise<void> {
  const context = await rig.newContext();
  const page = await rig.openApp(context, { token, path: '/sheets', stubPages: true });
  await rig.modules(page, { registry: '/sync/background/registry.ts' });
  await page.evaluate(
    ([sheetId, c]) =>
      (window as any).__modules.registry
        .sheetAccess()
        .writeSheet(sheetId, c.title, c.text, { currency: c.currency, rates: c.rates, units: c.units }),
    [id, content] as const,
  );
  await context.close();
}

/** A sheet of the token's user with that content, made through the API and the live socket. */
async function sheetWith(token: string, content: Content, name = 'sheet'): Promise<string> {
  const id = newId(name);
  await rig.call(token, 'POST', '/sheets', { id, title: content.title, currency: content.currency });
  await writeOnServer(token, id, content);
  return id;
}

/** The test page of the sheet, once its document holds the sheet's text from the server. */
async function openSheetPage(token: string, id: string, context?: BrowserContext): Promise<Page> {
  const page = await rig.openApp(context ?? (await rig.newContext()), {
    token,
    path: `/sheets/${id}`,
    testPage: 'sheetActions',
  });
  await page.locator('.cm-content').waitFor();
  await eventually(() => openBody(page, id)).not.toBe('');
  return page;
}

async function openShell(token: string, path: string): Promise<Page> {
  const page = await rig.openApp(await rig.newContext(), { token, path, stubPages: true });
  await page.getByRole('complementary', { name: 'Sheets' }).waitFor();
  return page;
}

const hash = (page: Page) => page.evaluate(() => decodeURIComponent(location.hash));
const more = (page: Page) => page.getByRole('button', { name: 'More', exact: true });
const menu = (page: Page) => page.getByRole('menu').first();
const menuItems = (page: Page) => menu(page).getByRole('menuitem').allInnerTexts();
const sidebarRow = (page: Page, title: string) =>
  page.getByRole('complementary', { name: 'Sheets' }).getByRole('link', { name: title });
const toast = (page: Page, text: string) => page.locator('[data-sonner-toast]').filter({ hasText: text });

async function serverSheet(token: string, id: string): Promise<any> {
  const list = (await rig.call(token, 'GET', '/sheets')).sheets as any[];
  return list.find((sheet) => sheet.id === id);
}

/** The sheet read back through its live room on the server, in the page. */
async function readBack(page: Page, id: string): Promise<any> {
  await rig.modules(page, { registry: '/sync/background/registry.ts' });
  return page.evaluate(
    (sheetId) => (window as any).__modules.registry.sheetAccess().readSheet(sheetId, { editedHere: false }),
    id,
  );
}

/** The text of the sheet's document open in the page. */
async function openBody(page: Page, id: string): Promise<string> {
  await rig.modules(page, { registry: '/sync/background/registry.ts', doc: '/sync/doc/sheetDoc.ts' });
  return page.evaluate((sheetId) => {
    const { registry, doc } = (window as any).__modules;
    return doc.readBody(registry.openDoc(sheetId));
  }, id);
}

const budget: Content = {
  title: 'Trip',
  text: 'hotel 120 EUR #stay\nfood 30 EUR #food\n// notes\n\ntotal in USD',
  currency: 'EUR',
  rates: { 'EUR/USD': 1.25 },
  units: 'imperial',
};

const budgetText = [
  'Trip',
  '',
  'hotel 120 EUR #stay  = 120.00 EUR',
  'food 30 EUR #food    = 30.00 EUR',
  '// notes',
  '',
  'total in USD         = 187.50 USD',
  '',
  'By tag',
  '#stay  120.00 EUR',
  '#food  30.00 EUR',
].join('\n');

describe('the More menu and the context menu', () => {
  it('duplicates the sheet as "<title> copy" with its currency, rates and units, then opens the copy', async () => {
    const { token } = await rig.signedInUser();
    const id = await sheetWith(token, budget);
    const page = await openSheetPage(token, id);
    await more(page).click();
    await menu(page)
      .getByRole('menuitem', { name: /^Duplicate/ })
      .click();
    await eventually(() => hash(page)).not.toBe(`#/sheets/${id}`);
    const copyId = (await hash(page)).slice('#/sheets/'.length);
    expect(await serverSheet(token, copyId)).toMatchObject({ title: 'Trip copy', currency: 'EUR' });
    expect(await readBack(page, copyId)).toEqual({
      title: 'Trip copy',
      text: budget.text,
      currency: 'EUR',
      rates: budget.rates,
      units: 'imperial',
    });
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });

  it("copies the sheet as text with the engine's answers in its currency and rates, also a sheet not open here", async () => {
    const { token } = await rig.signedInUser();
    const id = await sheetWith(token, budget);
    const page = await openSheetPage(token, id);
    await more(page).click();
    await menu(page)
      .getByRole('menuitem', { name: /^Copy as text/ })
      .click();
    await toast(page, 'Copied as text').waitFor();
    expect((await rig.platformLog(page, 'copyText')).map((call) => call.args[0])).toEqual([budgetText]);
    await page.context().close();

    // From the sidebar of a window that never opened it: read in the background first.
    await rig.call(token, 'PATCH', `/sheets/${id}/me`, { pinned: true });
    const shell = await openShell(token, '/tags');
    await sidebarRow(shell, 'Trip').click({ button: 'right' });
    await menu(shell).getByRole('menuitem', { name: 'Copy as text' }).click();
    await toast(shell, 'Copied as text').waitFor();
    expect((await rig.platformLog(shell, 'copyText')).map((call) => call.args[0])).toEqual([budgetText]);
    expect(await hash(shell)).toBe('#/tags');
    await shell.context().close();
  });

  it('locks with a first PIN asked for first; the sheet stays readable until "Lock now"', async () => {
    const { token, user } = await rig.signedInUser();
    const id = await sheetWith(token, budget);
    const other = await sheetWith(token, { title: 'Other', text: '1' });
    const page = await openSheetPage(token, id);
    await rig.modules(page, { unlocked: '/account/unlocked.ts' });
    await page.evaluate((sheetId) => (window as any).__modules.unlocked.markUnlocked(sheetId), other);
    await more(page).click();
    await menu(page).getByRole('menuitem', { name: /^Lock/ }).click();
    // No PIN yet: the e-mailed code, then the new PIN, and only then the lock.
    const dialog = page.getByRole('dialog');
    await digits(page, 'Code').waitFor();
    expect(await serverSheet(token, id)).toMatchObject({ locked: false });
    // A whole code moves on to the PIN by itself.
    await digits(page, 'Code').fill(await rig.control.otp(user.email));
    await digits(page, 'New PIN').fill('2468');
    await digits(page, 'Type it again').fill('2468');
    await dialog.getByRole('button', { name: 'Lock sheet' }).click();
    const locked = toast(page, 'Locked. It asks for the test unlock next time it’s opened.');
    await locked.waitFor();
    await eventually(async () => (await serverSheet(token, id)).locked).toBe(true);
    const unlockedNow = () =>
      page.evaluate(
        ([a, b]) => [a, b].map((sheetId) => (window as any).__modules.unlocked.isUnlocked(sheetId)),
        [id, other],
      );
    expect(await unlockedNow()).toEqual([true, true]);
    expect(await page.locator('.cm-content').innerText()).toContain('hotel 120 EUR');
    await locked.getByRole('button', { name: 'Lock now' }).click();
    expect(await unlockedNow()).toEqual([false, false]);
    await page.context().close();
  });

  it("a viewer's Rename is disabled; a locked sheet not opened here offers only its tags, pin and removal", async () => {
    const owner = await rig.signedInUser();
    const guest = await rig.signedInUser();
    const sharedId = await sheetWith(owner.token, { title: 'Plan', text: '1' });
    const link = await rig.call(owner.token, 'POST', `/sheets/${sharedId}/links`, { role: 'viewer' });
    await rig.call(guest.token, 'POST', `/links/${link.token}/join`);
    await rig.call(guest.token, 'PATCH', `/sheets/${sharedId}/me`, { pinned: true });
    await rig.call(guest.token, 'PUT', '/me/lock-pin', { pin: '1357' });
    const lockedId = await sheetWith(guest.token, { title: 'Secret', text: '2' });
    await rig.call(guest.token, 'PATCH', `/sheets/${lockedId}/me`, { pinned: true, locked: true });

    const page = await openShell(guest.token, '/sheets');
    await sidebarRow(page, 'Plan').click({ button: 'right' });
    const rename = menu(page).getByRole('menuitem', { name: 'Rename' });
    expect(await rename.getAttribute('aria-disabled')).toBe('true');
    expect(await menuItems(page)).toEqual([
      'Rename',
      'Sheet tags',
      'Unpin',
      'Lock',
      'Duplicate',
      'Version history',
      'Open in new window',
      'Copy as text',
      'Leave sheet',
    ]);
    await page.keyboard.press('Escape');
    await sidebarRow(page, 'Secret').click({ button: 'right' });
    expect(await menuItems(page)).toEqual(['Sheet tags', 'Unpin', 'Move to Trash']);
    await page.keyboard.press('Escape');

    // The locked page's More menu is the locked view too.
    const lockedPage = await rig.openApp(page.context(), {
      token: guest.token,
      path: `/sheets/${lockedId}`,
      testPage: 'sheetActions',
    });
    await lockedPage
      .getByText('Secret is locked')
      .or(lockedPage.getByLabel('PIN', { exact: true }))
      .first()
      .waitFor();
    await more(lockedPage).click();
    expect(await menuItems(lockedPage)).toEqual(['Sheet tags', 'Unpin', 'Move to Trash\nCtrl+Backspace']);
    await lockedPage.close();

    // Once opened here, the whole menu, with "Remove lock".
    await rig.modules(page, { unlocked: '/account/unlocked.ts' });
    await page.evaluate((sheetId) => (window as any).__modules.unlocked.markUnlocked(sheetId), lockedId);
    await sidebarRow(page, 'Secret').click({ button: 'right' });
    expect(await menuItems(page)).toContain('Remove lock');
    await menu(page).getByRole('menuitem', { name: 'Remove lock' }).click();
    await eventually(async () => (await serverSheet(guest.token, lockedId)).locked).toBe(false);
    await page.context().close();
  });

  it('toggles three tags in a row with the submenu open, and makes a new tag for the sheet', async () => {
    const { token } = await rig.signedInUser();
    const id = await sheetWith(token, budget);
    const tags = [];
    for (const name of ['Home', 'Travel', 'Work']) tags.push(await rig.call(token, 'POST', '/tags', { name }));
    const page = await openSheetPage(token, id);
    await more(page).click();
    await menu(page).getByRole('menuitem', { name: 'Sheet tags' }).click();
    const submenu = page.getByRole('menu').nth(1);
    for (const name of ['Work', 'Home', 'Travel']) await submenu.getByRole('menuitemcheckbox', { name }).click();
    await submenu.getByRole('menuitemcheckbox', { name: 'Home' }).click();
    expect(await submenu.isVisible()).toBe(true);
    expect(await submenu.getByRole('menuitemcheckbox').evaluateAll((items) => items.map((i) => i.ariaChecked))).toEqual(
      ['false', 'true', 'true'],
    );
    await eventually(async () => (await serverSheet(token, id)).tagIds).toEqual([tags[2].id, tags[1].id]);
    // The trigger names the first tag.
    expect(
      await menu(page)
        .getByRole('menuitem', { name: /^Sheet tags/ })
        .innerText(),
    ).toBe('Sheet tags\nWork');

    await submenu.getByRole('menuitem', { name: 'New sheet tag' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('textbox', { name: 'Name' }).fill('  Food  ');
    await dialog.getByRole('button', { name: 'Create' }).click();
    await dialog.waitFor({ state: 'detached' });
    const food = ((await rig.call(token, 'GET', '/tags')) as any[]).find((tag) => tag.name === 'Food');
    await eventually(async () => (await serverSheet(token, id)).tagIds).toEqual([tags[2].id, tags[1].id, food.id]);
    // The page still takes clicks once the menu and the dialog are gone: the tag picker holds
    // the same toggles.
    await page.getByRole('button', { name: 'Tags', exact: true }).click();
    const picker = menu(page);
    expect(await picker.getByRole('menuitemcheckbox').allInnerTexts()).toEqual(['Home', 'Travel', 'Work', 'Food']);
    await picker.getByRole('menuitemcheckbox', { name: 'Food' }).click();
    await eventually(async () => (await serverSheet(token, id)).tagIds).toEqual([tags[2].id, tags[1].id]);
    expect(await picker.getByRole('menuitem', { name: 'New sheet tag' }).isVisible()).toBe(true);
    await page.context().close();
  });

  it('removing from the sheet\'s own page goes to "/sheets"; from the sidebar elsewhere it stays', async () => {
    const { token } = await rig.signedInUser();
    const id = await sheetWith(token, { title: 'First', text: '1' });
    const page = await openSheetPage(token, id);
    await more(page).click();
    await menu(page)
      .getByRole('menuitem', { name: /^Move to Trash/ })
      .click();
    await eventually(() => hash(page)).toBe('#/sheets');
    await eventually(async () => (await rig.call(token, 'GET', '/trash')).sheets.map((s: any) => s.id)).toEqual([id]);
    await page.context().close();

    const second = await sheetWith(token, { title: 'Second', text: '2' });
    await rig.call(token, 'PATCH', `/sheets/${second}/me`, { pinned: true });
    const shell = await openShell(token, '/trash');
    // The row's Rename opens the sheet with its title to rename.
    await sidebarRow(shell, 'Second').click({ button: 'right' });
    await menu(shell).getByRole('menuitem', { name: 'Rename' }).click();
    await expect.poll(() => hash(shell)).toMatch(new RegExp(`^#/sheets/${second}`));
    // The sheet's page takes the flag off the address in place and selects the title, once
    // the title has come from the server (the page may show before it has).
    await expect.poll(() => hash(shell), { timeout: 10_000 }).toBe(`#/sheets/${second}`);
    await expect
      .poll(() =>
        shell
          .getByRole('textbox', { name: 'Title' })
          .evaluate((field: HTMLInputElement) => [field.value, field.selectionStart, field.selectionEnd]),
      )
      .toEqual(['Second', 0, 6]);
    await shell.goBack();
    await eventually(() => hash(shell)).toBe('#/trash');
    await sidebarRow(shell, 'Second').click({ button: 'right' });
    await menu(shell).getByRole('menuitem', { name: 'Move to Trash' }).click();
    await expect
      .poll(async () => (await rig.call(token, 'GET', '/trash')).sheets.map((s: any) => s.id).sort())
      .toEqual([id, second].sort());
    expect(await hash(shell)).toBe('#/trash');
    await shell.context().close();
  });
});

describe('print', () => {
  it("hands the print document of the sheet's answers to the Platform; a failure is a toast", async () => {
    const { token } = await rig.signedInUser();
    const id = await sheetWith(token, budget);
    const page = await openSheetPage(token, id);
    await page.keyboard.press('Control+P');
    await eventually(async () => (await rig.platformLog(page, 'print')).length).toBe(1);
    expect((await rig.platformLog(page, 'print'))[0]!.args).toEqual([
      {
        title: 'Trip',
        lines: [
          { text: 'hotel 120 EUR #stay', answer: '120.00 EUR' },
          { text: 'food 30 EUR #food', answer: '30.00 EUR' },
          { text: '// notes', answer: null },
          { text: '', answer: null },
          { text: 'total in USD', answer: '187.50 USD' },
        ],
        tags: [
          { name: '#stay', total: '120.00 EUR' },
          { name: '#food', total: '30.00 EUR' },
        ],
        people: [],
      },
    ]);
    await rig.answer(page, 'print', { error: 'not a print window' });
    await page.keyboard.press('Control+P');
    const failed = toast(page, 'Couldn’t print the sheet.');
    await failed.waitFor();
    expect(await failed.innerText()).toContain('Can’t reach Vorlin. Check your connection.');
    await page.context().close();
  });
});

describe('the sheet page keys', () => {
  const focusEditor = (page: Page) => page.locator('.cm-content').click();
  const focusPage = (page: Page) => page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  const count = async (page: Page, member: string) => (await rig.platformLog(page, member)).length;

  it.each([
    ['the editor', focusEditor],
    ['the page', focusPage],
  ])('Ctrl+Shift+C, Ctrl+P, Ctrl+L, Ctrl+Alt+H and Ctrl+D act with the focus in %s', async (_where, focus) => {
    const { token } = await rig.signedInUser();
    await rig.call(token, 'PUT', '/me/lock-pin', { pin: '1357' });
    const id = await sheetWith(token, budget);
    const page = await openSheetPage(token, id);
    await focus(page);
    await page.keyboard.press('Control+Shift+C');
    await eventually(() => count(page, 'copyText')).toBe(1);
    await page.keyboard.press('Control+P');
    await eventually(() => count(page, 'print')).toBe(1);
    await page.keyboard.press('Control+L');
    await toast(page, 'Locked. It asks for the test unlock next time it’s opened.').waitFor();
    await eventually(async () => (await serverSheet(token, id)).locked).toBe(true);
    await page.keyboard.press('Control+Alt+H');
    await eventually(() => hash(page)).toBe(`#/sheets/${id}?panel=history`);
    // None of them typed into the sheet.
    expect(await openBody(page, id)).toBe(budget.text);
    await page.keyboard.press('Control+D');
    await eventually(async () => (await rig.call(token, 'GET', '/sheets')).sheets.length).toBe(2);
    await eventually(() => hash(page)).not.toContain(id);
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });

  it('Ctrl+Backspace edits the title and the editor; elsewhere on the page it moves the sheet to the Trash', async () => {
    const { token } = await rig.signedInUser();
    const id = await sheetWith(token, { title: 'Grand trip', text: 'hotel night 120' });
    const page = await openSheetPage(token, id);
    const title = page.getByRole('textbox', { name: 'Title' });
    await title.click();
    await page.keyboard.press('End');
    await page.keyboard.press('Control+Backspace');
    expect(await title.inputValue()).toBe('Grand ');
    await page.locator('.cm-line').first().click();
    await page.keyboard.press('End');
    await page.keyboard.press('Control+Backspace');
    expect(await openBody(page, id)).toBe('hotel night ');
    expect(await hash(page)).toBe(`#/sheets/${id}`);
    expect(await rig.control.requests(`/sheets/${id}/trash`)).toEqual([]);

    await focusPage(page);
    await page.keyboard.press('Control+Backspace');
    await eventually(() => hash(page)).toBe('#/sheets');
    expect((await rig.call(token, 'GET', '/trash')).sheets.map((s: any) => s.id)).toEqual([id]);
    await page.context().close();
  });

  it('F2 renames; a key whose default is already prevented does nothing', async () => {
    const { token } = await rig.signedInUser();
    const id = await sheetWith(token, { title: 'Notes', text: '1' });
    const page = await openSheetPage(token, id);
    await focusPage(page);
    for (const key of [
      { key: 'd', code: 'KeyD' },
      { key: 'Backspace', code: 'Backspace' },
      { key: 'p', code: 'KeyP' },
    ])
      await page.evaluate((init) => {
        const event = new KeyboardEvent('keydown', { ...init, ctrlKey: true, bubbles: true, cancelable: true });
        event.preventDefault();
        document.body.dispatchEvent(event);
      }, key);
    await page.keyboard.press('F2');
    await eventually(() => page.getByTestId('renames').innerText()).toBe('1');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Title');
    expect(await hash(page)).toBe(`#/sheets/${id}`);
    expect(await count(page, 'print')).toBe(0);
    expect((await rig.call(token, 'GET', '/sheets')).sheets.map((s: any) => s.id)).toEqual([id]);
    await page.context().close();
  });
});
