// The real start-up (the test entry over the test Platform) in Chromium against the local
// server: the gate's empty pane while the record is on its way, a refused token, a kept record,
// a print window with and without its job.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { printJobKey, printWindowSize } from '../../platform/exportBridge.ts';
import { blankPath } from '../../testing/rig.ts';
import { appRigForFile } from '../../testing/appRigForFile.ts';
import type { PrintDocument } from '../exports.ts';
import { firstPagePng, longPrintJob, pdfText } from '../print/testing/pdf.ts';

const rig = appRigForFile();
let work: string;
beforeAll(async () => {
  work = mkdtempSync(join(tmpdir(), 'vorlin-print-start-'));
});
afterAll(async () => {
  if (work) rmSync(work, { recursive: true, force: true });
});

const notFound = 'There’s nothing at this address.';
const rootText = (page: Page) => page.locator('#root').innerText();

describe('start-up in Chromium', () => {
  it('draws the empty pane while the record is on its way, then the page', async () => {
    const { token } = await rig.signedInUser();
    await rig.control.fault({ method: 'GET', path: '/me', delayMs: 1500, times: 1 });
    // An address without a page: the gate draws what the route table has there.
    const page = await rig.openApp(await rig.newContext(), { token, path: '/no-such-page' });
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
    const page = await rig.openApp(context, { path: '/no-such-page' });
    await page.getByText(notFound).waitFor({ timeout: 2000 });
    expect(await page.evaluate(() => window.localStorage.getItem('test.token'))).toBe(token);
    expect(rig.pageErrors(page)).toEqual([]);
    await context.close();
  });
});

describe('a print window started with its job in Chromium', () => {
  const label = 'pdf-x';

  /** A print window's context with `job` stored under its label, as the opening window leaves it. */
  async function printContext(job: PrintDocument): Promise<BrowserContext> {
    const context = await rig.newContext({ viewport: printWindowSize });
    const setup = await context.newPage();
    await setup.goto(rig.origin + blankPath);
    await setup.evaluate(([key, text]) => localStorage.setItem(key, text), [
      printJobKey(label),
      JSON.stringify(job),
    ] as const);
    await setup.close();
    return context;
  }

  /** The page's own requests that would reach a server (the page's files aside). */
  function serverRequests(context: BrowserContext): string[] {
    const seen: string[] = [];
    context.on('request', (request) => {
      if (['fetch', 'xhr', 'websocket', 'eventsource'].includes(request.resourceType())) seen.push(request.url());
    });
    return seen;
  }

  it('draws the job alone, untouched by the window’s looks, asks no server, and says so once the fonts are ready', async () => {
    const context = await printContext({
      title: 'Trip',
      lines: [
        { text: 'rent = 1200 #rent', answer: '1,200' },
        { text: '// split with Ann', answer: null },
        { text: 'fuel = 80', answer: '80' },
      ],
      tags: [{ name: '#rent', total: '1,200' }],
      people: [{ name: 'Ann', total: '600' }],
    });
    const requests = serverRequests(context);
    // A font that takes a second to fail, asked for as the test Platform is made (just before
    // start-up), keeps the document's fonts loading; the Platform's log notes their status as
    // `printed` is called.
    await context.route(`${rig.origin}/__slow-font.woff2`, async (route) => {
      await new Promise((resolve) => setTimeout(resolve, 1000));
      await route.fulfill({ status: 404 });
    });
    await context.addInitScript(() => {
      let recorder: { log: { member: string }[] } | undefined;
      Object.defineProperty(window, '__platform', {
        configurable: true,
        get: () => recorder,
        set(value: { log: { member: string }[] }) {
          recorder = value;
          const face = new FontFace('Slow', 'url(/__slow-font.woff2)');
          document.fonts.add(face);
          face.load().catch(() => {});
          const push = value.log.push.bind(value.log);
          value.log.push = (...calls) => {
            for (const call of calls)
              if (call.member === 'printed') (window as any).__fontsAtPrinted = document.fonts.status;
            return push(...calls);
          };
        },
      });
    });

    // A translucent window's flags: the print page takes none of its looks.
    const page = await rig.openApp(context, { path: `/print/${label}`, flags: { glass: true } });
    await page.locator('[data-slot="print-line"]').nth(2).waitFor();
    await expect.poll(async () => (await rig.platformLog(page, 'printed')).length).toBe(1);
    const drawn = await page.evaluate(() => ({
      htmlClass: document.documentElement.className,
      tokens: document.getElementById('vorlin-tokens') !== null,
      hash: location.hash,
      title: document.querySelector('h1')?.textContent,
      lines: [...document.querySelectorAll('[data-slot="print-line"]')].map((row) => row.textContent),
      footer: document.querySelector('footer')?.textContent,
      fontsAtPrinted: (window as any).__fontsAtPrinted,
    }));
    expect(drawn).toEqual({
      htmlClass: 'print-window',
      tokens: false,
      hash: `#/print/${label}`,
      title: 'Trip',
      lines: ['rent = 1200 #rent1,200', '// split with Ann', 'fuel = 8080'],
      footer: 'Made with Vorlin',
      fontsAtPrinted: 'loaded',
    });
    expect(await page.locator('body').innerText()).toContain('Ann');
    expect(requests).toEqual([]);
    expect(await rig.control.requests()).toEqual([]);
    expect(rig.pageErrors(page)).toEqual([]);
    await context.close();
  });

  it('prints a 200-line job whole to PDF', async () => {
    const context = await printContext(longPrintJob);
    const page = await rig.openApp(context, { path: `/print/${label}` });
    await expect.poll(async () => (await rig.platformLog(page, 'printed')).length).toBe(1);
    const file = join(work, 'start-long.pdf');
    const text = pdfText(await page.pdf({ format: 'A4' }), file);
    for (const line of ['Long sheet', 'item 1 #fuel', 'item 200 #fuel', '200.00 USD', '20,100.00 USD'])
      expect(text).toContain(line);
    expect(text.trimEnd().endsWith('Made with Vorlin')).toBe(true);
    firstPagePng(file, 'print-start-1');
    expect(rig.pageErrors(page)).toEqual([]);
    await context.close();
  });
});
