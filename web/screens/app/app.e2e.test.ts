// The real start-up (the test entry over the test Platform) in Chromium against the local
// server: the gate's empty pane while the record is on its way, a refused token, a kept record.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { startAppRig, type AppRig } from '../../testing/rig.ts';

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

const notFound = 'There’s nothing at this address.';
const rootText = (page: Page) => page.locator('#root').innerText();

describe('start-up in Chromium', () => {
  it('draws the empty pane while the record is on its way, then the page', async () => {
    const { token } = await rig.signedInUser();
    await rig.control.fault({ method: 'GET', path: '/me', delayMs: 1500, times: 1 });
    const page = await rig.openApp(await rig.newContext(), { token, path: '/sheets' });
    await page.waitForFunction(() => document.querySelector('#root')?.childElementCount);
    expect((await rootText(page)).trim()).toBe('');
    // The pane fills the page in the page colour.
    const pane = await page.evaluate(() => {
      const first = document.querySelector('#root')!.firstElementChild as HTMLElement;
      return { height: first.getBoundingClientRect().height, colour: getComputedStyle(first).backgroundColor };
    });
    expect(pane.height).toBe(820);
    expect(pane.colour).toBe('rgb(252, 252, 251)');
    await page.getByText(notFound).waitFor();
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });

  it('a refused token: the record answers 401 and the window signs out locally', async () => {
    const page = await rig.openApp(await rig.newContext(), { token: 'no-such-token', path: '/sheets' });
    await page.waitForFunction(() => window.localStorage.getItem('test.token') === null);
    expect((await rig.platformLog(page, 'token.clear')).length).toBe(1);
    expect((await rig.control.requests('/me')).length).toBeGreaterThan(0);
    expect(await rig.control.requests('/auth/sign-out')).toEqual([]);
    // Signed out, the gate goes to the welcome page.
    await page.getByRole('heading', { name: 'A notepad that does the maths' }).waitFor();
    expect(await page.evaluate(() => location.hash)).toBe('#/welcome');
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });

  it("a print window's address loads no engine; any other loads it before the interface", async () => {
    const context = await rig.newContext();
    const wasm: string[] = [];
    context.on('request', (request) => {
      if (request.url().endsWith('.wasm')) wasm.push(request.url());
    });
    // Without a job the print page stays blank, and still says it has drawn.
    const print = await rig.openApp(context, { path: '/print/pdf-abc' });
    await print.waitForFunction(() => document.documentElement.classList.contains('print-window'));
    await expect.poll(async () => (await rig.platformLog(print, 'printed')).length).toBe(1);
    // Drawn alone: no router (which would send a signed-out window to the welcome page).
    expect(await print.evaluate(() => [location.hash, document.getElementById('root')!.childElementCount])).toEqual([
      '#/print/pdf-abc',
      0,
    ]);
    expect(wasm).toEqual([]);
    await rig.openApp(context, { path: '/sheets' });
    expect(wasm).toHaveLength(1);
    await context.close();
  });

  it('a record kept from an earlier run draws the page while the server fails it', async () => {
    const { token } = await rig.signedInUser();
    const context = await rig.newContext();
    const first = await rig.openApp(context, { token, path: '/sheets' });
    await first.waitForFunction(() => window.localStorage.getItem('vorlin.kept.me') !== null);
    await first.close();

    await rig.control.fault({ method: 'GET', path: '/me', status: 500, delayMs: 4000 });
    const page = await rig.openApp(context, { path: '/sheets' });
    await page.getByText(notFound).waitFor({ timeout: 2000 });
    expect(await page.evaluate(() => window.localStorage.getItem('test.token'))).toBe(token);
    expect(rig.pageErrors(page)).toEqual([]);
    await context.close();
  });
});
