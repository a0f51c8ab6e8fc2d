// The print page in Debian's Chromium: what it draws, when it signals, and that its PDF holds
// the whole sheet.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { blankPath, startBrowserRig, type BrowserRig } from '../../sync/doc/testing/browser.ts';
import type { PrintDocument } from '../exports.ts';
import {
  firstPagePng,
  longPrintJob as longJob,
  pdfText as readPdf,
  printArtifacts as artifacts,
} from './testing/pdf.ts';

const label = 'pdf-x';

let rig: BrowserRig;
let page: Page;
let work: string;
let requests: string[];

beforeAll(async () => {
  rig = await startBrowserRig({
    prebundle: ['react', 'react/jsx-runtime', 'react/jsx-dev-runtime', 'react-dom/client'],
  });
  work = mkdtempSync(join(tmpdir(), 'vorlin-print-'));
});
afterAll(async () => {
  await rig?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});
afterEach(async () => {
  await page?.close();
});

/**
 * Opens the print address in a new page of the print window's size with `job` stored for it
 * (none: nothing stored) and mounts the print page.
 */
async function open(job: PrintDocument | null, lift = true): Promise<void> {
  await page?.close();
  page = await rig.browser.newPage({ viewport: { width: 760, height: 1000 } });
  requests = [];
  page.on('request', (request) => {
    if (['fetch', 'xhr', 'websocket', 'eventsource'].includes(request.resourceType())) requests.push(request.url());
  });
  await page.goto(`${rig.origin}${blankPath}#/print/${label}`);
  await page.evaluate(
    ([key, text]) => {
      localStorage.clear();
      if (text !== null) localStorage.setItem(key, text);
    },
    [`vorlin.print.${label}`, job === null ? null : JSON.stringify(job)] as const,
  );
  // A script text, not a function: the test runner would rewrite a function's imports.
  await page.evaluate(`(async () => {
    const { mountPrintTestPage } = await import('/screens/print/testing/printTestPage.tsx');
    mountPrintTestPage({ lift: ${lift} });
  })()`);
  await page.waitForFunction(() => (window as any).__print.printed.length > 0);
}

const pdfText = (pdf: Buffer, name: string) => readPdf(pdf, join(work, name));

describe('print page', () => {
  it('draws a stored job alone, untouched by looks, asks nothing of any server, and signals once the fonts are ready', async () => {
    await open({
      title: 'Trip',
      lines: [
        { text: 'rent = 1200', answer: '1,200' },
        { text: '', answer: null },
        { text: '   // note', answer: null },
        { text: 'x'.repeat(400), answer: '42' },
      ],
      tags: [{ name: '#rent', total: '1,200' }],
      people: [{ name: 'Ann', total: '12' }],
    });
    const seen = await page.evaluate(() => {
      const box = (element: Element) => element.getBoundingClientRect();
      const rows = [...document.querySelectorAll('[data-slot="print-line"]')];
      const long = rows[3]!;
      const text = long.querySelector('[data-slot="print-text"]')!;
      const answer = long.querySelector('[data-slot="print-answer"]')!;
      const pageBox = box(document.querySelector('[data-slot="print-page"]')!);
      return {
        printed: (window as any).__print.printed,
        htmlClass: document.documentElement.className,
        tokens: document.getElementById('vorlin-tokens') !== null,
        heights: rows.map((row) => box(row).height),
        background: getComputedStyle(document.querySelector('[data-slot="print-page"]')!).backgroundColor,
        noteStyle: getComputedStyle(rows[2]!.querySelector('[data-slot="print-text"]')!).fontStyle,
        longText: { height: box(text).height, right: box(text).right },
        longAnswer: { width: box(answer).width, right: box(answer).right },
        pageRight: pageBox.right,
        pageHeight: pageBox.height,
        footer: document.querySelector('footer')!.textContent,
      };
    });
    expect(seen.printed).toEqual(['loaded']);
    expect(seen.htmlClass).toBe('print-window');
    expect(seen.tokens).toBe(false);
    expect(requests).toEqual([]);
    expect(seen.background).toBe('rgb(255, 255, 255)');
    expect(seen.noteStyle).toBe('italic');
    // 28 px lines and a 1 px border: the empty line keeps its height; the long line wraps.
    expect(seen.heights.slice(0, 3)).toEqual([29, 29, 29]);
    expect(seen.heights[3]).toBeGreaterThan(100);
    expect(seen.longText.right).toBeLessThan(seen.longAnswer.right - seen.longAnswer.width);
    expect(seen.longAnswer.width).toBeLessThan(40);
    expect(seen.longAnswer.right).toBeLessThanOrEqual(seen.pageRight - 56);
    expect(seen.pageHeight).toBeGreaterThanOrEqual(1000);
    expect(seen.footer).toBe('Made with Vorlin');
  });

  it('stays blank without a job and still signals', async () => {
    await open(null);
    expect(await page.evaluate(() => (window as any).__print.printed)).toEqual(['loaded']);
    expect(await page.evaluate(() => document.getElementById('root')!.innerHTML)).toBe('');
  });

  it('prints a 200-line job whole to PDF; the shell’s window-high root alone would cut it off', async () => {
    await open(longJob);
    const pdf = await page.pdf({ format: 'A4' });
    const text = pdfText(pdf, 'long.pdf');
    for (const line of [
      'Long sheet',
      'item 1 #fuel',
      'item 100 #fuel',
      'item 200 #fuel',
      '200.00 USD',
      '20,100.00 USD',
    ])
      expect(text).toContain(line);
    expect(text.trimEnd().endsWith('Made with Vorlin')).toBe(true);
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(join(artifacts, 'print-page.pdf'), pdf);
    firstPagePng(join(work, 'long.pdf'), 'print-page-1');

    await open(longJob, false);
    const cut = pdfText(await page.pdf({ format: 'A4' }), 'cut.pdf');
    expect(cut).toContain('item 1 #fuel');
    expect(cut).not.toContain('item 200 #fuel');
  });
});
