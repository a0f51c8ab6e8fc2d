// The sheet actions in Chromium over the real start-up and the local server: the More menu and
// the keys of the sheet actions' test page (a title field, a real editor over the open sheet),
// and the context menu of the sidebar's sheet rows.
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { digits } from '../../../account/locked/testing/lockedRig.ts';
import { startAppRig, type AppRig } from '../../../testing/rig.ts';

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

/** The test page of the sheet, once its editor shows the sheet's text. */
async function openSheetPage(token: string, id: string, context?: BrowserContext): Promise<Page> {
  const page = await rig.openApp(context ?? (await rig.newContext()), {
    token,
    path: `/sheets/${id}`,
    testPage: 'sheetActions',
  });
  await page.locator('.cm-content').waitFor();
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
    await menu(page).getByRole('menuitem', { name: /^Duplicate/ }).click();
    await expect.poll(() => hash(page)).not.toBe(`#/sheets/${id}`);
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

  it('copies the sheet as text with the engine\'s answers in its currency and rates, also a sheet not open here', async () => {
    const { token } = await rig.signedInUser();
    const id = await sheetWith(token, budget);
    const page = await openSheetPage(token, id);
    await more(page).click();
    await menu(page).getByRole('menuitem', { name: /^Copy as text/ }).click();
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
});
