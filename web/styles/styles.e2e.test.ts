// The page's base behaviour as a desktop app, in Chromium on a fixture page with the real
// style sheet: selection only in fields, editor content and ".selectable"; the arrow cursor on
// buttons; no overscroll; the editor's current-line band only while it has the focus.
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { appRigForFile } from '../testing/appRigForFile.ts';
import { dragRegion } from './dragRegion.ts';

const rig = appRigForFile();
let page: Page;
beforeAll(async () => {
  page = await (await rig.newContext()).newPage();
  await page.goto(`${rig.origin}/testing/pages/styles.html`);
  await page.waitForFunction(() => getComputedStyle(document.body).fontSize === '13px');
});

/** What a triple-click on the element selects. */
async function tripleClickSelects(id: string): Promise<string> {
  await page.evaluate(() => window.getSelection()?.removeAllRanges());
  await page.locator(`#${id}`).click({ clickCount: 3 });
  return page.evaluate((which) => {
    const element = document.getElementById(which);
    if (element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement)
      return element.value.slice(element.selectionStart ?? 0, element.selectionEnd ?? 0);
    return window.getSelection()?.toString().trim() ?? '';
  }, id);
}

describe('the page style sheet', () => {
  it.each([
    ['input', 'one two three'],
    ['textarea', 'one two three'],
    ['content', 'one two three'],
    ['selectable', 'one two three'],
    ['div', ''],
    ['label', ''],
  ])('a triple-click on #%s selects %j', async (id, selected) => {
    expect(await tripleClickSelects(id)).toBe(selected);
  });

  it('buttons keep the arrow cursor; the page neither bounces nor scrolls as a whole; 13 px tabular text', async () => {
    const styles = await page.evaluate(() => {
      const of = (element: Element) => getComputedStyle(element);
      return {
        button: of(document.getElementById('button')!).cursor,
        body: of(document.body).cursor,
        overscroll: [document.documentElement, document.body, document.getElementById('root')!].map(
          (element) => `${of(element).overscrollBehaviorY} ${of(element).overflowY} ${of(element).height}`,
        ),
        numerals: of(document.body).fontVariantNumeric,
      };
    });
    expect(styles.button).toBe('default');
    expect(styles.body).toBe('default');
    expect(styles.overscroll).toEqual(['none hidden 820px', 'none hidden 820px', 'none hidden 820px']);
    expect(styles.numerals).toBe('tabular-nums');
  });

  it('the current-line band is transparent while the editor has no focus', async () => {
    const band = () => page.evaluate(() => getComputedStyle(document.getElementById('line')!).backgroundColor);
    expect(await band()).toBe('rgba(0, 0, 0, 0)');
    await page.evaluate(() => document.getElementById('editor')!.classList.add('cm-focused'));
    expect(await band()).toBe('rgb(1, 2, 3)');
    await page.evaluate(() => document.getElementById('editor')!.classList.remove('cm-focused'));
  });

  it('the drag-region mark is the one the shell listens for, and makes a drag region', async () => {
    expect(dragRegion).toEqual({ 'data-vorlin-drag-region': 'true' });
    const region = await page.evaluate(
      () => (getComputedStyle(document.getElementById('header')!) as unknown as Record<string, string>).webkitAppRegion,
    );
    expect(region).toBe('drag');
  });
});
