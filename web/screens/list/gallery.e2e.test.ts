// The gallery in Chromium with the real engine: each card previews its sheet's first lines
// with the answers of the user's options under the sheet's currency and rates, not its units.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { appRigForFile } from '../../testing/appRigForFile.ts';
import { openList, seedUser, writeContent } from './testing/listRig.ts';

const rig = appRigForFile();

/** Each card's title and its preview's lines ("text = answer"), or the preview's words. */
async function cards(page: Page): Promise<Record<string, string[]>> {
  return page.evaluate(() =>
    Object.fromEntries(
      [...document.querySelectorAll('[data-slot=sheet-gallery] [role=button][data-sheet-id]')].map((card) => {
        const preview = card.querySelector('[data-slot=card-preview]') as HTMLElement;
        const lines = [...preview.querySelectorAll('[data-slot=card-line]')].map((line) => {
          const [text, answer] = [...line.children].map((part) => (part as HTMLElement).innerText);
          return answer === undefined ? text! : `${text} = ${answer}`;
        });
        return [card.getAttribute('aria-label'), lines.length > 0 ? lines : [preview.innerText.trim()]];
      }),
    ),
  );
}

describe('the gallery', () => {
  it('previews answers in the sheet currency with its rate and the user’s metric units; "Locked"; "Empty"', async () => {
    const { token } = await seedUser(rig, {
      sheets: [
        { id: 'g-euro', title: 'Euro trip' },
        { id: 'g-safe', title: 'Safe' },
        { id: 'g-blank', title: 'Blank' },
      ],
      sheetsView: {
        view: 'gallery',
        sort: 'name',
        group: null,
        showFilters: false,
        tag: null,
        sharedWithMe: false,
        locked: false,
      },
    });
    let page = await openList(rig, token);
    const text = 'lunch $20\ntaxi 30 USD in EUR\nrun 1 mi + 1 km';
    await writeContent(rig, page, 'g-euro', 'Euro trip', text, {
      currency: 'EUR',
      rates: { 'USD/EUR': 0.5 },
      units: 'imperial',
    });
    await writeContent(rig, page, 'g-safe', 'Safe', 'pin 1234', {});
    await rig.call(token, 'PATCH', '/sheets/g-safe/me', { locked: true });
    await page.context().close();

    page = await openList(rig, token);
    await page.locator('[data-slot=card-line]').first().waitFor();
    expect(await cards(page)).toEqual({
      Blank: ['Empty'],
      // "$" is the sheet's EUR (the user's is CAD), USD at the sheet's own rate, and a line
      // mixing systems in the user's metric units (the sheet's imperial ones are left aside).
      'Euro trip': ['lunch $20 = 20.00 EUR', 'taxi 30 USD in EUR = 15.00 EUR', 'run 1 mi + 1 km = 2.61 km'],
      Safe: ['Locked'],
    });
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });
});
