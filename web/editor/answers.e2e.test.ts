// The answers in a real editor in Debian's Chromium: what is drawn, where, and when.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { blankPath, startBrowserRig, type BrowserRig } from '../sync/doc/testing/browser.ts';

let rig: BrowserRig;
let page: Page;

beforeAll(async () => {
  rig = await startBrowserRig();
});
afterAll(async () => {
  await rig?.stop();
});
beforeEach(async () => {
  await page?.close();
  page = await rig.browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.goto(rig.origin + blankPath);
});

/**
 * Mounts the test page's editor. `setup` is script text run in the page before mounting;
 * it may set `config` (the page's options, functions included).
 */
async function mount(config: Record<string, unknown> = {}, setup = ''): Promise<void> {
  // A script text, not a function: the test runner would rewrite a function's imports.
  await page.evaluate(`(async (config) => {
    const { mountAnswersPage } = await import('/editor/testing/answersPage.ts');
    ${setup}
    await mountAnswersPage(config);
  })(${JSON.stringify(config)})`);
}

/** Each line's text and drawn answer (null without one). */
function drawn(): Promise<Array<[string, string | null]>> {
  return page.evaluate(() =>
    [...document.querySelectorAll('.cm-line')].map((line) => {
      const answer = line.querySelector('.cm-vorlin-answer');
      const text = [...line.childNodes]
        .filter((node) => node !== answer)
        .map((node) => node.textContent)
        .join('');
      return [text, answer ? answer.textContent : null] as [string, string | null];
    }),
  );
}

/** What evaluateSheet gives for the editor's current text, as drawn (value and unit). */
function expectedAnswers(): Promise<Array<string | null>> {
  return page.evaluate(() => {
    const p = (window as any).__answers;
    const result = p.evaluateSheet(p.view.state.doc.toString(), p.options);
    return result.lines.map((line: any) =>
      line.answer ? line.answer.value + (line.answer.unit ? ` ${line.answer.unit}` : '') : null,
    );
  });
}

describe('answers beside lines', () => {
  it('shows each answer as it is typed, placed at the line’s top right, and recovers from a defect', async () => {
    await mount({ options: { currency: 'EUR' } });
    await page.click('.cm-content');
    const lines = ['rent = 1200 EUR', 'rent × 12', '3 km in m', '', 'total', '1234567890123.4 km in kilometres'];
    for (const [i, line] of lines.entries()) {
      if (i > 0) await page.keyboard.press('Enter');
      for (const key of line) {
        await page.keyboard.type(key);
        const shown = (await drawn()).map(([, answer]) => answer);
        expect(shown).toEqual(await expectedAnswers());
      }
    }
    expect((await drawn()).map(([text]) => text)).toEqual(lines);

    const geometry = await page.evaluate(() =>
      [...document.querySelectorAll('.cm-line')].map((line) => {
        const answer = line.querySelector('.cm-vorlin-answer') as HTMLElement | null;
        if (!answer) return null;
        const l = line.getBoundingClientRect();
        const a = answer.getBoundingClientRect();
        const style = getComputedStyle(line);
        return {
          fromRight: l.right - a.right,
          fromTop: a.top - l.top,
          width: a.width,
          cut: answer.scrollWidth > answer.clientWidth && getComputedStyle(answer).textOverflow === 'ellipsis',
          reserved: parseFloat(style.paddingRight) - parseFloat(style.paddingLeft),
        };
      }),
    );
    for (const g of geometry.filter((x) => x !== null)) {
      expect(g.fromRight).toBeCloseTo(48, 0);
      expect(g.fromTop).toBeCloseTo(0, 0);
    }
    const long = geometry[5]!;
    expect(long.reserved).toBeGreaterThan(196);
    expect(long.width).toBeCloseTo(220, 0);
    expect(long.cut).toBe(true);
    expect(geometry[0]!.reserved).toBe(196);

    await page.evaluate(() => {
      try {
        (window as any).__answers.engineTest.forceDefect();
      } catch {
        // The defect itself is what this test is after.
      }
    });
    // The next keystroke, in "3 km in m", evaluates on a fresh module.
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Home');
    await page.keyboard.type('1');
    expect((await drawn())[2]).toEqual(['13 km in m', '13,000 m']);
    expect((await drawn()).map(([, answer]) => answer)).toEqual(await expectedAnswers());
  });

  it('draws one payment row under the settle line, which goes with the payer line', async () => {
    await mount({ text: 'dinner 30 EUR @Ana\ntaxi 10 EUR @Ben\nsettle', options: { currency: 'EUR' } });
    const rows = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('.cm-vorlin-below-row')].map((row) => [
          row.firstElementChild?.textContent,
          row.querySelector('.cm-vorlin-below-value')?.firstChild?.textContent,
          row.querySelector('.cm-vorlin-below-value .cm-vorlin-answer-unit')?.textContent,
        ]),
      );
    expect(await rows()).toEqual([['Ben → Ana', '10.00', ' EUR']]);
    const box = await page.evaluate(() => {
      const below = document.querySelector('.cm-vorlin-below') as HTMLElement;
      const settle = [...document.querySelectorAll('.cm-line')][2] as HTMLElement;
      const content = document.querySelector('.cm-content') as HTMLElement;
      return {
        afterSettle: below.getBoundingClientRect().top >= settle.getBoundingClientRect().bottom,
        left: below.getBoundingClientRect().left - content.getBoundingClientRect().left,
        width: below.getBoundingClientRect().width,
      };
    });
    expect(box).toEqual({ afterSettle: true, left: 44, width: 360 });
    // Delete the taxi line with the keyboard.
    await page.click('.cm-line:nth-child(2)');
    await page.keyboard.press('Home');
    await page.keyboard.press('Shift+ArrowDown');
    await page.keyboard.press('Backspace');
    expect((await drawn()).map(([text]) => text)).toEqual(['dinner 30 EUR @Ana', 'settle']);
    expect(await rows()).toEqual([]);
  });

  it('skips a span past its line’s end, colours people by the colour table, and marks only the lines on screen', async () => {
    await mount({ people: { me: 2, ana: 0, ben: 'teal' } });
    await page.evaluate(() => {
      const { view } = (window as any).__answers;
      view.dispatch({ changes: { from: 0, insert: 'lunch 10 EUR @me @Ana @ben @zed' } });
    });
    const pills = await page.evaluate(() =>
      [...document.querySelectorAll('.cm-vorlin-person')].map((pill) => [
        pill.textContent,
        pill.className,
        getComputedStyle(pill).backgroundColor,
      ]),
    );
    const rgb = (hex: string) =>
      `rgb(${parseInt(hex.slice(1, 3), 16)}, ${parseInt(hex.slice(3, 5), 16)}, ${parseInt(hex.slice(5, 7), 16)})`;
    expect(pills).toEqual([
      ['@me', 'cm-vorlin-person cm-vorlin-person-2', rgb('#d9efe3')],
      ['@Ana', 'cm-vorlin-person cm-vorlin-person-0', rgb('#dbe8fb')],
      ['@ben', 'cm-vorlin-person cm-vorlin-person-unknown', rgb('#e4e0ec')],
      ['@zed', 'cm-vorlin-person cm-vorlin-person-unknown', rgb('#e4e0ec')],
    ]);

    // 10,000 lines: marks exist for the lines on screen only, and follow the scrolling.
    const counts = await page.evaluate(async () => {
      const { view } = (window as any).__answers;
      const text = Array.from({ length: 10_000 }, (_, i) => `item ${i} = ${i} km`).join('\n');
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      await frame();
      const marked = () => document.querySelectorAll('.cm-vorlin-number').length;
      const top = marked();
      view.scrollDOM.scrollTop = view.scrollDOM.scrollHeight;
      await frame();
      await frame();
      const last = [...document.querySelectorAll('.cm-line')].at(-1)?.textContent;
      return { top, bottom: marked(), last, answers: document.querySelectorAll('.cm-vorlin-answer').length };
    });
    expect(counts.top).toBeGreaterThan(10);
    expect(counts.top).toBeLessThan(200);
    expect(counts.bottom).toBeLessThan(200);
    expect(counts.last).toMatch(/^item 9999 = 9999 km/);
    expect(counts.answers).toBeLessThan(200);
  });

  it('keeps an unchanged answer’s element and fades in only new ones', async () => {
    await mount({ text: '2 + 2\n3 km\n10' });
    const same = await page.evaluate(async () => {
      const { view } = (window as any).__answers;
      const answers = () => [...document.querySelectorAll('.cm-vorlin-answer')];
      const before = answers();
      await new Promise((resolve) => setTimeout(resolve, 200));
      view.dispatch({ changes: { from: view.state.doc.length, insert: '0' } });
      const after = answers();
      return {
        kept: [before[0] === after[0], before[1] === after[1], before[2] === after[2]],
        fading: after.map((a) => a.getAnimations().length),
        third: after[2]?.textContent,
      };
    });
    expect(same).toEqual({ kept: [true, true, false], fading: [0, 0, 1], third: '100' });
  });

  it('draws the other spans of a line whose span runs past its end', async () => {
    await mount(
      { text: 'abcdef' },
      `config.evaluate = (lines) => lines.map(() => ({
        answer: null,
        name: null,
        spans: [{ from: 0, to: 2, kind: 'number' }, { from: 4, to: 9, kind: 'unit' }, { from: 3, to: 3, kind: 'unit' }],
      }));`,
    );
    const marks = await page.evaluate(() =>
      [...document.querySelectorAll('.cm-line span')].map((s) => [s.className, s.textContent]),
    );
    expect(marks).toEqual([['cm-vorlin-number', 'ab']]);
  });

  it('after a failed evaluation colours every line on screen without the engine, and evaluates again on the next change', async () => {
    await mount({ text: 'rent = 5 EUR\n3 km in m\nrent × 2\n@ana #trip\n\n// note' });
    const state = () =>
      page.evaluate(() => ({
        answers: document.querySelectorAll('.cm-vorlin-answer').length,
        coloured: [...document.querySelectorAll('.cm-line')].map((line) =>
          [...line.querySelectorAll('[class^="cm-vorlin-"]')]
            .filter((s) => !s.classList.contains('cm-vorlin-answer') && !s.closest('.cm-vorlin-answer'))
            .map((s) => s.className.split(' ')[0]),
        ),
      }));
    expect((await state()).answers).toBe(3);
    await page.evaluate(() => (window as any).__answers.setFailing(true));
    await page.click('.cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('!');
    expect(await state()).toEqual({
      answers: 0,
      coloured: [
        ['cm-vorlin-variable', 'cm-vorlin-operator', 'cm-vorlin-number', 'cm-vorlin-currency'],
        ['cm-vorlin-number', 'cm-vorlin-unit', 'cm-vorlin-keyword', 'cm-vorlin-unit'],
        ['cm-vorlin-variable', 'cm-vorlin-operator', 'cm-vorlin-number'],
        ['cm-vorlin-person', 'cm-vorlin-tag'],
        [],
        ['cm-vorlin-comment'],
      ],
    });
    await page.evaluate(() => (window as any).__answers.setFailing(false));
    await page.keyboard.press('Backspace');
    expect((await state()).answers).toBe(3);
  });
});
