// The module in a real browser: Debian's Chromium loads the face through a Vite dev server
// (as the web view loads the built front end) and evaluates a sheet with it.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { blankPath, startBrowserRig, type BrowserRig } from '../sync/doc/testing/browser.ts';

let rig: BrowserRig;

beforeAll(async () => {
  rig = await startBrowserRig();
});

afterAll(async () => {
  await rig?.stop();
});

describe('the engine module in Chromium', () => {
  it('loads, evaluates with time zones from Intl, and recovers from a defect', async () => {
    const page = await rig.browser.newPage();
    await page.goto(`${rig.origin}${blankPath}`);
    // A script text, not a function: the test runner would rewrite a function's imports.
    const out = (await page.evaluate(`(async () => {
      const { loadEngineModule, __test } = await import('/engine/module.ts');
      const { createEngine } = await import('/engine/engine.ts');
      await loadEngineModule();
      const options = {
        currency: 'EUR',
        units: 'metric',
        numberFormat: '1.234,56',
        timeZone: 'Asia/Tokyo',
        now: Date.UTC(2026, 0, 1, 20, 0),
        rates: { base: 'EUR', rates: { USD: 1.1 } },
        me: null,
      };
      const engine = createEngine();
      const first = engine.evaluate('1234.5 * 2\\n10 EUR in USD\\ntoday\\n2 km in m', options);
      let defect = '';
      try {
        __test.forceDefect();
      } catch (e) {
        defect = e instanceof Error ? e.message : 'not an Error';
      }
      const again = createEngine().evaluate('2 + 3', options);
      return { answers: first.lines.map((l) => l.answer?.text ?? null), defect, again: again.lines[0].answer.text };
    })()`)) as { answers: (string | null)[]; defect: string; again: string };
    expect(out.answers).toEqual(['2.469', '11,00 USD', 'Fri, Jan 2', '2.000 m']);
    expect(out.defect).toMatch(/^The engine failed/);
    expect(out.again).toBe('5');
    await page.close();
  });
});
