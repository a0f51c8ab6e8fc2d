// The share image in Chromium against the local server: the card built from a real sheet, the
// PNG saved and copied (its bytes decoded), and the failures of each way out.
import type { BrowserContext, Page } from 'playwright-core';
import { PNG } from 'pngjs';
import { beforeEach, describe, expect, it } from 'vitest';
import { appRigForFile } from '../../../testing/appRigForFile.ts';
import { answers, openSheet, serverSheet, share, typeAtEnd } from '../testing/sheetRig.ts';

const rig = appRigForFile();
const contexts: BrowserContext[] = [];
beforeEach(async () => {
  for (const context of contexts.splice(0)) await context.close();
});

const poll = <T>(check: () => T | Promise<T>) => expect.poll(check, { timeout: 10_000, interval: 50 });
const toasts = (page: Page) =>
  page
    .locator('[data-sonner-toast]')
    .evaluateAll((all) => all.map((toast) => (toast as HTMLElement).innerText.replace(/\s+/g, ' ').trim()));
const dialog = (page: Page) => page.getByRole('dialog', { name: 'Share as image' });
const card = (page: Page) => dialog(page).locator('[data-slot="share-card"]');

/** The bytes the page handed to a recorded member (a Blob or bytes), as base64, read in the page. */
async function handedBytes(page: Page, member: string, index: number): Promise<Buffer> {
  const base64 = await page.evaluate(
    async ([name, at]) => {
      const call = (window.__platform?.log ?? []).filter((each) => each.member === name).at(-1);
      const data = call?.args[at] as Blob | Uint8Array | undefined;
      if (!data) return null;
      const bytes = data instanceof Blob ? new Uint8Array(await data.arrayBuffer()) : data;
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    },
    [member, index] as const,
  );
  expect(base64).not.toBeNull();
  return Buffer.from(base64!, 'base64');
}

const hex = (png: PNG, x: number, y: number) => {
  const at = (png.width * y + x) * 4;
  return '#' + [0, 1, 2].map((i) => png.data[at + i]!.toString(16).padStart(2, '0')).join('');
};

/** How many pixels are close to the colour (each channel within 40). */
function near(png: PNG, colour: string): number {
  const target = [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16));
  let count = 0;
  for (let at = 0; at < png.data.length; at += 4)
    if (target.every((value, i) => Math.abs(png.data[at + i]! - value) <= 40)) count++;
  return count;
}

const pngSignature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

async function sheetPage(title: string, text: string, people = 1) {
  const owner = await rig.signedInUser({ name: 'Olive Owner' });
  const sheetId = await serverSheet(rig, owner.token, { title });
  for (let n = 1; n < people; n++) {
    const other = await rig.signedInUser({ name: `Person ${n}` });
    await share(rig, sheetId, owner.token, other.token);
  }
  const context = await rig.newContext();
  contexts.push(context);
  const page = await openSheet(rig, context, owner.token, sheetId);
  await typeAtEnd(page, text);
  await poll(async () => (await answers(page)).length).toBeGreaterThan(0);
  await page.getByRole('button', { name: 'Share', exact: true }).click();
  await page.getByRole('button', { name: 'Share as image' }).click();
  await card(page).waitFor();
  return page;
}

async function choose(page: Page, menu: 'Include' | 'Theme', option: string) {
  await dialog(page).getByRole('button', { name: menu }).click();
  await page.getByRole('menuitemradio', { name: option }).click();
}

describe('the card', () => {
  it('rows by label without total, sum or settle lines, the Total, and the people count', async () => {
    const text = [
      'flour 250 g × 2 / 4',
      '12 × 3',
      '',
      'rent 1200 CAD // March',
      'food 300 CAD',
      'sum',
      'Total in CAD',
    ].join('\n');
    const page = await sheetPage('Costs', text, 3);
    await poll(() => card(page).innerText()).toMatch(/^Costs\n3 people · in CAD/);
    const lines = (await card(page).innerText()).split('\n').map((line) => line.trim());
    expect(lines.slice(2)).toEqual([
      'flour g',
      '125',
      '12 × 3',
      '36',
      'rent',
      '1,200.00',
      'food',
      '300.00',
      'Total',
      '1,500.00',
      'Made with Vorlin',
    ]);
    expect(lines).not.toContain('sum');
    expect(lines).not.toContain('Total in CAD');
  });

  it('a split names the payer and payees; "Settle up" of a sheet without one says so', async () => {
    const page = await sheetPage('Dinner', 'Dinner 96 EUR @me for rafe, zofia\nsettle');
    await poll(() => card(page).innerText()).toContain('Dinner · Olive Owner, for rafe, zofia');
    expect(await card(page).innerText()).toContain('Settle up');
    // The split's own currency: the sheet's, which the payments are converted into.
    expect(await card(page).innerText()).toContain('1 person · in CAD');
    expect(await card(page).innerText()).toContain('rafe → Olive Owner');

    const plain = await sheetPage('Groceries', 'milk 4 CAD\neggs 6 CAD');
    await choose(plain, 'Include', 'Settle up');
    await poll(async () => (await card(plain).innerText()).split('\n').map((line) => line.trim())).toEqual([
      'Groceries',
      expect.stringMatching(/^1 person · in CAD/),
      'No line says who paid, so there’s nothing to settle.',
      'Made with Vorlin',
    ]);
  });
});

describe('the PNG', () => {
  it('saves 640 px wide on the theme’s background, the card and its text inside, under the cleaned title', async () => {
    const page = await sheetPage('a/b:c', 'rent 1200 CAD\nfood 300 CAD\ntotal');
    await rig.answer(page, 'files.pick', { value: '/home/olive/a-b-c.png' });
    await dialog(page).getByRole('button', { name: 'Save as PNG' }).click();
    await poll(() => toasts(page)).toEqual(['Saved a-b-c.png']);
    expect((await rig.platformLog(page, 'files.pick'))[0]?.args).toEqual([
      'a-b-c.png',
      { name: 'PNG image', extension: 'png' },
    ]);
    expect((await rig.platformLog(page, 'files.write'))[0]?.args[0]).toBe('/home/olive/a-b-c.png');
    const bytes = await handedBytes(page, 'files.write', 1);
    expect(bytes.subarray(0, 8)).toEqual(pngSignature);
    const light = PNG.sync.read(bytes);
    expect(light.width).toBe(640);
    expect(hex(light, 0, 0)).toBe('#f2f1ec');
    expect(hex(light, 60, 28)).toBe('#fcfcfb');
    expect(near(light, '#0b0b0b')).toBeGreaterThan(200);

    await choose(page, 'Theme', 'Dark');
    await rig.answer(page, 'files.pick', { value: '/home/olive/dark.png' });
    await dialog(page).getByRole('button', { name: 'Save as PNG' }).click();
    await poll(async () => (await rig.platformLog(page, 'files.write')).length).toBe(2);
    const dark = PNG.sync.read(await handedBytes(page, 'files.write', 1));
    expect(dark.width).toBe(640);
    expect(hex(dark, 0, 0)).toBe('#0d0d0d');
    expect(hex(dark, 60, 28)).toBe('#1a1a19');
    expect(near(dark, '#ffffff')).toBeGreaterThan(200);
  });

  it('a cancelled save shows nothing; a failed write, a copy and a failed copy say so', async () => {
    const page = await sheetPage('Trip', 'rent 1200 CAD');
    await rig.answer(page, 'files.pick', { value: null });
    await dialog(page).getByRole('button', { name: 'Save as PNG' }).click();
    await poll(async () => (await rig.platformLog(page, 'files.pick')).length).toBe(1);
    await page.waitForTimeout(300);
    expect(await toasts(page)).toEqual([]);
    expect(await rig.platformLog(page, 'files.write')).toEqual([]);

    await rig.answer(page, 'files.pick', { value: '/root/Trip.png' });
    await rig.answer(page, 'files.write', { error: 'forbidden path: /root/Trip.png' });
    await dialog(page).getByRole('button', { name: 'Save as PNG' }).click();
    await poll(() => toasts(page)).toEqual(['Couldn’t save the image.']);

    await dialog(page).getByRole('button', { name: 'Copy image' }).click();
    await poll(() => toasts(page)).toContain('Image copied');
    const copied = await handedBytes(page, 'copyImage', 0);
    expect(copied.subarray(0, 8)).toEqual(pngSignature);
    expect(PNG.sync.read(copied).width).toBe(640);

    await rig.answer(page, 'copyImage', { error: 'the clipboard is busy' });
    await dialog(page).getByRole('button', { name: 'Copy image' }).click();
    await poll(() => toasts(page)).toContain('Couldn’t copy the image. Try Save as PNG.');
    // The dialog stays, with the choices made.
    expect(await dialog(page).isVisible()).toBe(true);
  });
});
