// The side panel and the details panel in Chromium against the local server and the real
// engine: the stored width and its edge, the shortcut, the narrow window's drawer; balances,
// settling up, totals per tag and person, units, and the sheet's own exchange rates.
import { afterAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { readRates } from '../../../sync/doc/sheetDoc.ts';
import { appRigForFile } from '../../../testing/appRigForFile.ts';
import { nodePeer, openSheet, serverSheet, share, typeAtEnd, type NodePeer } from '../testing/sheetRig.ts';

const rig = appRigForFile();
const peers: NodePeer[] = [];
afterAll(async () => {
  for (const peer of peers.splice(0)) peer.stop();
});

const poll = <T>(check: () => T | Promise<T>) => expect.poll(check, { timeout: 10_000, interval: 50 });
const panel = (page: Page) => page.getByRole('complementary', { name: 'Sheet details' });
const panelWidth = (page: Page) =>
  panel(page)
    .count()
    .then(async (n) => (n === 0 ? null : Math.round((await panel(page).locator('..').boundingBox())!.width)));
const stored = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem('vorlin.sidePanel') ?? 'null'));

async function sheetPage(options: { sidePanel?: string; width?: number } = {}) {
  const { token, user } = await rig.signedInUser({ name: 'Ann' });
  const sheetId = await serverSheet(rig, token, { currency: 'CAD' });
  const context = await rig.newContext(options.width ? { viewport: { width: options.width, height: 800 } } : {});
  if (options.sidePanel !== undefined) {
    await context.addInitScript((value) => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem('vorlin.sidePanel', value);
        sessionStorage.setItem('seeded', '1');
      }
    }, options.sidePanel);
  }
  const page = await openSheet(rig, context, token, sheetId);
  return { token, user, sheetId, context, page };
}

describe('the side panel', () => {
  it.each([
    ['{"width":1000,"open":true}', 440],
    ['{"width":0,"open":true}', 300],
    ['not json', 300],
  ])('stored as %s it is %i px wide', async (value, width) => {
    const { page, context } = await sheetPage({ sidePanel: value });
    await poll(() => panelWidth(page)).toBe(width);
    await context.close();
  });

  it('drags, closes past the hide width, reopens, resets, follows the shortcut, and narrows', async () => {
    const { page, context } = await sheetPage({ sidePanel: '{"width":320,"open":true}' });
    await poll(() => panelWidth(page)).toBe(320);
    const edge = page.getByRole('separator', { name: 'Details width' });
    const box = (await edge.boundingBox())!;
    const x = box.x + box.width / 2;
    const y = box.y + 200;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 141, y, { steps: 4 });
    expect(await panelWidth(page)).toBe(240);
    await page.mouse.up();
    await poll(() => panelWidth(page)).toBeNull();
    expect(await stored(page)).toEqual({ width: 320, open: false });
    await page.getByRole('button', { name: 'Show details' }).click();
    await poll(() => panelWidth(page)).toBe(320);
    await edge.dblclick();
    await poll(() => panelWidth(page)).toBe(300);
    expect(await stored(page)).toEqual({ width: 300, open: true });
    await page.keyboard.press('Control+Alt+0');
    await poll(() => panelWidth(page)).toBeNull();
    expect(await page.getByRole('button', { name: 'Show details' }).getAttribute('aria-pressed')).toBe('false');
    await page.keyboard.press('Control+Alt+0');
    await poll(() => panelWidth(page)).toBe(300);
    // Below the sidebar's breakpoint the panel is at most 240 px.
    await page.setViewportSize({ width: 800, height: 800 });
    await poll(() => panelWidth(page)).toBe(240);
    await context.close();
  });

  it('a 600 px window shows the details in a drawer; the shortcut flips only the stored state', async () => {
    const { page, context } = await sheetPage({ width: 600 });
    expect(await panelWidth(page)).toBeNull();
    await page.getByRole('button', { name: 'Show the details' }).click();
    const drawer = page.getByRole('dialog', { name: 'Details' });
    await drawer.waitFor();
    await drawer.getByRole('complementary', { name: 'Sheet details' }).waitFor();
    await page.keyboard.press('Control+Alt+0');
    expect(await stored(page)).toEqual({ width: 300, open: false });
    expect(await drawer.count()).toBe(1);
    await page.keyboard.press('Control+Alt+0');
    expect(await stored(page)).toEqual({ width: 300, open: true });
    await page.setViewportSize({ width: 700, height: 800 });
    await drawer.waitFor({ state: 'detached' });
    await poll(() => panelWidth(page)).toBe(240);
    await context.close();
  });
});

describe('the details', () => {
  it('balances, settling up and units of a sheet of payments', async () => {
    const { page, context, token, sheetId } = await sheetPage();
    const bob = await rig.signedInUser({ name: 'Bob Brown' });
    await share(rig, sheetId, token, bob.token);
    await rig.call(bob.token, 'PATCH', '/me', { username: 'bob' });
    await page.reload();
    await page.locator('section[aria-label="Sheet"] .cm-content').waitFor();
    await typeAtEnd(
      page,
      'dinner 30.01 CAD @me for @me @bob @cy\ntaxi 12.49 CAD @bob for @me\ntip 0.003 CAD @cy for @cy',
    );
    const details = panel(page);
    await details.getByText('Balances, in CAD · paid / share').waitFor();
    const rows = () =>
      details
        .locator('[data-slot="balance-row"]')
        .evaluateAll((all) =>
          all.map((row) => [
            (row as HTMLElement).innerText.replace(/\s+/g, ' ').trim(),
            row.lastElementChild!.getAttribute('data-tone'),
          ]),
        );
    await poll(rows).toEqual([
      ['A Ann 30.01 / 22.50 +7.51', 'receives'],
      ['B Bob Brown 12.49 / 10.00 +2.49', 'receives'],
      ['C cy 0.00 / 10.00 −10.00', 'owes'],
    ]);
    const colours = await details
      .locator('[data-slot="balance-row"] > span:last-child')
      .evaluateAll((all) => all.map((span) => getComputedStyle(span).color));
    const cssColour = (name: string) =>
      page.evaluate((n) => {
        const probe = document.createElement('span');
        probe.style.color = `var(${n})`;
        document.body.append(probe);
        const colour = getComputedStyle(probe).color;
        probe.remove();
        return colour;
      }, name);
    expect(colours).toEqual([await cssColour('--receives'), await cssColour('--receives'), await cssColour('--owes')]);
    await poll(() =>
      details
        .locator('[data-slot="payment-row"]')
        .evaluateAll((all) => all.map((row) => (row as HTMLElement).innerText)),
    ).toEqual(['cy → Ann\n7.51', 'cy → Bob Brown\n2.49']);
    expect(await details.getByText('Properties').count()).toBe(0);
    // Units: the sheet's own once one is changed, "Use my units" takes them away.
    await details.getByRole('button', { name: 'Weight' }).click();
    await page.getByRole('menuitemradio', { name: 'lb' }).click();
    await details.getByText('Units, this sheet’s own').waitFor();
    await details.getByRole('button', { name: 'Use my units' }).click();
    await details.getByText('Changing a unit sets them for this sheet only.').waitFor();
    await context.close();
  });

  it('totals by tag converted and sorted, by person, and the members', async () => {
    const { page, context, token, sheetId } = await sheetPage();
    const others = [];
    for (const name of ['Cy', 'Di']) {
      const other = await rig.signedInUser({ name });
      await share(rig, sheetId, token, other.token);
      others.push(other);
    }
    await page.reload();
    await page.locator('section[aria-label="Sheet"] .cm-content').waitFor();
    await typeAtEnd(page, 'food 20 CAD #food\nrent 40 EUR #home\nrefund -50 CAD #back');
    const details = panel(page);
    await details.getByText('By tag, in CAD').waitFor();
    const tagRows = () =>
      details.locator('[data-slot="tag-row"]').evaluateAll((all) => all.map((row) => (row as HTMLElement).innerText));
    await poll(tagRows).toHaveLength(3);
    const rows = await tagRows();
    expect(rows.map((row) => row.split('\n')[0])).toEqual(['#home', '#food', '#back']);
    expect(rows[2]).toBe('#back\n−50.00');
    // Two others: avatars with names; a third: avatars only.
    const shared = () =>
      details.locator('[data-slot="member"]').evaluateAll((all) => all.map((m) => (m as HTMLElement).innerText));
    expect(await shared()).toEqual(['C\nCy', 'D\nDi']);
    const third = await rig.signedInUser({ name: 'Ed' });
    await share(rig, sheetId, token, third.token);
    await page.reload();
    await page.locator('section[aria-label="Sheet"] .cm-content').waitFor();
    await poll(shared).toEqual(['C', 'D', 'E']);

    await page.locator('section[aria-label="Sheet"] .cm-content').click();
    await page.keyboard.press('Control+a');
    await page.keyboard.type('flour 3 kg #bake\n3 kg @ann\n2 h @ann');
    await details.getByText('By tag', { exact: true }).waitFor();
    await poll(tagRows).toEqual(['#bake\n3 kg']);
    expect(await details.getByText('Total').count()).toBe(0);
    await details.getByText('By person').waitFor();
    await details.getByText('Can’t add up').hover();
    await page.getByRole('tooltip').first().waitFor();
    await context.close();
  });

  it('custom rates: edit a pair into another, a new reverse pair, the 50 limit, the rate texts', async () => {
    const { page, context, token, sheetId } = await sheetPage();
    const watcher = nodePeer(rig, sheetId, token);
    peers.push(watcher);
    await watcher.synced;
    watcher.doc.getMap('rates').set('USD/CAD', 1.4);
    const details = panel(page);
    await poll(() => details.getByRole('button', { name: 'Exchange rates' }).innerText()).toBe('1 custom rate');
    const openMenu = () => details.getByRole('button', { name: 'Exchange rates' }).click();
    await openMenu();
    await page.getByRole('menuitem', { name: '1 USD = 1.4 CAD' }).click();
    const dialog = page.getByRole('dialog').filter({ has: page.getByRole('textbox', { name: 'Rate' }) });
    await dialog.getByRole('heading', { name: 'Edit custom rate' }).waitFor();
    await dialog.getByRole('button', { name: 'From' }).click();
    await page.getByPlaceholder('Search currencies').fill('EUR');

    await page.getByRole('option', { name: /^EUR/ }).click();
    await dialog.getByRole('button', { name: 'Save' }).click();
    await poll(() => readRates(watcher.doc)).toEqual({ 'EUR/CAD': 1.4 });

    // Saving CAD/USD drops USD/CAD.
    watcher.doc.getMap('rates').set('USD/CAD', 1.3);
    await poll(() => details.getByRole('button', { name: 'Exchange rates' }).innerText()).toBe('2 custom rates');
    await openMenu();
    await page.getByRole('menuitem', { name: 'Add a custom rate…' }).click();
    await dialog.getByRole('heading', { name: 'Custom rate' }).waitFor();
    const rate = dialog.getByRole('textbox', { name: 'Rate' });
    const save = dialog.getByRole('button', { name: 'Save' });
    for (const [text, enabled] of [
      ['1,5', true],
      ['1,234.5', true],
      ['1,400', true],
      ['0', false],
      ['−2', false],
      ['-2', false],
      ['abc', false],
    ] as const) {
      await rate.fill(text);
      expect([text, await save.isEnabled()]).toEqual([text, enabled]);
    }
    expect(await dialog.innerText()).toContain('The day’s rate: 1 USD = ');
    await dialog.getByRole('button', { name: 'To' }).click();
    await page.getByPlaceholder('Search currencies').fill('USD');
    await page.getByRole('option', { name: /^USD/ }).click();
    expect(await dialog.innerText()).toContain('Pick two different currencies.');
    expect(await save.isEnabled()).toBe(false);
    await dialog.getByRole('button', { name: 'From' }).click();
    await page.getByPlaceholder('Search currencies').fill('CAD');
    await page.getByRole('option', { name: /^CAD/ }).click();
    await rate.fill('1,5');
    await rate.press('Enter');
    await poll(() => readRates(watcher.doc)).toEqual({ 'EUR/CAD': 1.4, 'CAD/USD': 1.5 });

    // Fifty pairs: no new one, the note instead; an existing one can still be edited.
    watcher.doc.transact(() => {
      for (let n = 0; n < 48; n++)
        watcher.doc
          .getMap('rates')
          .set(`X${String.fromCharCode(65 + (n % 26))}${String.fromCharCode(65 + Math.floor(n / 26))}/CAD`, 2);
    });
    await poll(() => details.getByRole('button', { name: 'Exchange rates' }).innerText()).toBe('50 custom rates');
    await openMenu();
    await page.getByText('A sheet holds 50 custom rates at most.').waitFor();
    expect(await page.getByRole('menuitem', { name: 'Add a custom rate…' }).count()).toBe(0);
    await page.getByRole('menuitem', { name: '1 EUR = 1.4 CAD' }).click();
    await rate.fill('1.6');
    await save.click();
    await poll(() => readRates(watcher.doc)['EUR/CAD']).toBe(1.6);
    await context.close();
  });

  it('a viewer sees currency, rates and units as text; without the day’s rates they are "Not yet"', async () => {
    const owner = await rig.signedInUser();
    const viewer = await rig.signedInUser();
    const sheetId = await serverSheet(rig, owner.token, { currency: 'CAD' });
    await share(rig, sheetId, owner.token, viewer.token, 'viewer');
    await rig.control.fault({ method: 'GET', path: '/rates', status: 503 });
    const context = await rig.newContext();
    const page = await openSheet(rig, context, viewer.token, sheetId);
    const details = panel(page);
    await details.getByText('$ = CAD').waitFor();
    expect(await details.getByRole('button', { name: 'Exchange rates' }).innerText()).toBe('Not yet');
    expect(await details.getByRole('button', { name: 'Sheet currency' }).count()).toBe(0);
    expect(await details.getByRole('button', { name: 'Weight' }).count()).toBe(0);
    expect(await details.getByText('Changing a unit sets them for this sheet only.').count()).toBe(0);
    await details.getByRole('button', { name: 'Exchange rates' }).click();
    await page.getByRole('menuitem', { name: 'Refresh rates' }).waitFor();
    await page.getByText('The day’s rates, updated Not yet').waitFor();
    expect(await page.getByRole('menuitem', { name: 'Add a custom rate…' }).count()).toBe(0);
    await rig.control.clearFaults();
    await context.close();
  });
});
