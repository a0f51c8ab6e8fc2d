// The sheet editor in Debian's Chromium on the lab page, on a document of the page's own:
// look, read-only, people, undo, the line limit, Enter, completion, title keys, minimap.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContextOptions, Page } from 'playwright-core';
import { labPath, startLabRig, type LabRig } from './testing/labRig.ts';

let rig: LabRig;

beforeAll(async () => {
  rig = await startLabRig();
});
afterAll(async () => {
  await rig?.stop();
});

/** The lab on a document of its own; `params` go into its address. */
async function open(params: Record<string, string> = {}, context: BrowserContextOptions = {}): Promise<Page> {
  const page = await (await rig.browser.newContext({ viewport: { width: 1000, height: 700 }, ...context })).newPage();
  await page.goto(`${rig.origin}${labPath}?${new URLSearchParams(params)}`);
  await page.waitForFunction(() => (window as any).__lab?.editor);
  return page;
}

const text = (page: Page) => page.evaluate(() => (window as any).__lab.editor.view.state.doc.toString() as string);
const body = (page: Page) => page.evaluate(() => (window as any).__lab.doc.getText('body').toString() as string);
const frames = (page: Page) =>
  page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
/** A change of the shared text from elsewhere (another person, another window). */
const fromPeer = (page: Page, at: number | 'end', insert: string, remove = 0) =>
  page.evaluate(
    ({ at, insert, remove }) => {
      const doc = (window as any).__lab.doc;
      const body = doc.getText('body');
      doc.transact(
        () => {
          const index = at === 'end' ? body.length : at;
          if (remove) body.delete(index, remove);
          if (insert) body.insert(index, insert);
        },
        { peer: true },
      );
    },
    { at, insert, remove },
  );
const rgb = (hex: string) =>
  `rgb(${parseInt(hex.slice(1, 3), 16)}, ${parseInt(hex.slice(3, 5), 16)}, ${parseInt(hex.slice(5, 7), 16)})`;

describe('look, placeholder, people and read-only, without a new editor', () => {
  it('changes its parts in place', async () => {
    const page = await open({ people: JSON.stringify({ ana: 1 }) });
    const placeholder = () =>
      page.evaluate(() => {
        const p = document.querySelector('.cm-placeholder');
        return p ? [p.textContent, getComputedStyle(p).color] : null;
      });
    expect(await placeholder()).toEqual(['Type anything, like 3.2 m × 4.5 m in sq ft', rgb('#a6a2ad')]);
    await page.click('.cm-content');
    await page.keyboard.type('5 EUR @ana');
    expect(await placeholder()).toBeNull();

    const activeLine = () =>
      page.evaluate(() => getComputedStyle(document.querySelector('.cm-activeLine')!).backgroundColor);
    expect(await activeLine()).toBe(rgb('#f2eff7'));
    await page.evaluate(() => (document.activeElement as HTMLElement).blur());
    await page.waitForFunction(() => !document.querySelector('.cm-editor.cm-focused'));
    expect(await activeLine()).toBe('rgba(0, 0, 0, 0)');

    const textLeft = () =>
      page.evaluate(() => {
        const range = document.createRange();
        range.selectNodeContents(document.querySelector('.cm-line')!.firstChild!);
        return range.getBoundingClientRect().left - document.querySelector('.cm-editor')!.getBoundingClientRect().left;
      });
    expect(await textLeft()).toBe(48);
    await page.evaluate(() => (window as any).__lab.editor.setLook({ currentLine: true, lineNumbers: true }));
    const numbered = await page.evaluate(() => ({
      root: document.querySelector('.cm-editor')!.classList.contains('cm-vorlin-numbered'),
      cell: document.querySelector('.cm-lineNumbers .cm-gutterElement:last-child')!.getBoundingClientRect().width,
      number: document.querySelector('.cm-lineNumbers .cm-gutterElement:last-child')!.textContent,
      padding: getComputedStyle(document.querySelector('.cm-line')!).paddingLeft,
    }));
    expect(numbered).toEqual({ root: true, cell: 36, number: '1', padding: '12px' });
    expect(await textLeft()).toBe(48);
    await page.evaluate(() => (window as any).__lab.editor.setLook({ currentLine: false, lineNumbers: false }));
    expect(await page.locator('.cm-activeLine, .cm-gutters').count()).toBe(0);

    const pill = () => page.evaluate(() => document.querySelector('.cm-vorlin-person')!.className);
    expect(await pill()).toBe('cm-vorlin-person cm-vorlin-person-1');
    await page.evaluate(() => (window as any).__lab.editor.setPeople({ ana: 9 }));
    expect(await pill()).toBe('cm-vorlin-person cm-vorlin-person-3');

    // Read-only stops typing at once and lifts again, on the same editor.
    await page.click('.cm-content');
    await page.keyboard.press('End');
    await page.keyboard.type('1');
    await page.evaluate(() => (window as any).__lab.editor.setReadOnly(true));
    await page.keyboard.type('2');
    expect(await page.evaluate(() => document.querySelector('.cm-content')!.getAttribute('contenteditable'))).toBe(
      'false',
    );
    await page.evaluate(() => (window as any).__lab.editor.setReadOnly(false));
    await page.click('.cm-content');
    await page.keyboard.press('End');
    await page.keyboard.type('3');
    expect(await text(page)).toBe('5 EUR @ana13');
    expect(await page.evaluate(() => (window as any).__lab.editors)).toBe(1);

    // The focused editor publishes its selection; destroying it takes the cursor back.
    const cursor = () => page.evaluate(() => (window as any).__lab.awareness.getLocalState().cursor ?? null);
    expect(await cursor()).toMatchObject({ anchor: { tname: 'body', assoc: 0 }, head: { tname: 'body', assoc: 0 } });
    await page.evaluate(() => (window as any).__lab.editor.destroy());
    expect(await cursor()).toBeNull();
    await page.context().close();
  });
});

describe('keys', () => {
  it('undoes only its own typing, in steps of 500 ms, and redoes with every redo key', async () => {
    const page = await open();
    const defaults: string[] = [];
    await page.exposeFunction('__sawKey', (key: string, prevented: boolean) => defaults.push(`${key}:${prevented}`));
    await page.evaluate(() =>
      window.addEventListener('keydown', (event) => {
        const key = event.key.toLowerCase();
        if (event.ctrlKey && (key === 'z' || key === 'y')) (window as any).__sawKey(key, event.defaultPrevented);
      }),
    );
    await page.click('.cm-content');
    await page.keyboard.type('ab');
    await page.waitForTimeout(600);
    await page.keyboard.type('cd');
    await fromPeer(page, 0, 'peer ');
    await page.keyboard.press('Control+z');
    expect(await text(page)).toBe('peer ab');
    await page.keyboard.press('Control+z');
    expect(await text(page)).toBe('peer ');
    await page.keyboard.press('Control+z');
    expect(await text(page)).toBe('peer ');
    await page.keyboard.press('Control+y');
    expect(await text(page)).toBe('peer ab');
    // As the browser reports it: Shift makes the key "Z".
    await page.keyboard.press('Control+Shift+Z');
    expect(await text(page)).toBe('peer abcd');
    await page.keyboard.press('Control+z');
    await page.evaluate(() =>
      document
        .querySelector('.cm-content')!
        .dispatchEvent(new InputEvent('beforeinput', { inputType: 'historyRedo', bubbles: true, cancelable: true })),
    );
    expect(await text(page)).toBe('peer abcd');
    expect(await body(page)).toBe('peer abcd');
    expect(defaults).toEqual(['z:true', 'z:true', 'z:true', 'y:true', 'z:true', 'z:true']);

    // An undo far from where the view is puts the selection back and scrolls to it.
    await fromPeer(page, 'end', '\nline'.repeat(300));
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('X');
    await page.waitForTimeout(600);
    await page.keyboard.press('Control+End');
    await page.keyboard.type('Y');
    await page.waitForTimeout(600);
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    await frames(page);
    const where = await page.evaluate(() => {
      const view = (window as any).__lab.editor.view;
      const caret = view.coordsAtPos(view.state.selection.main.head);
      const section = document.querySelector('section')!.getBoundingClientRect();
      return {
        head: view.state.selection.main.head,
        visible: caret && caret.top >= section.top && caret.bottom <= section.bottom,
      };
    });
    expect(where).toEqual({ head: 0, visible: true });
    expect((await text(page)).startsWith('peer abcd\nline')).toBe(true);
    await page.context().close();
  });

  it('keeps a tab indent on Enter, normalises pasted line breaks and holds the line limit', async () => {
    const page = await open();
    await page.click('.cm-content');
    await page.keyboard.type('\tnet = 5');
    await page.keyboard.press('Enter');
    await page.keyboard.type('net');
    expect(await text(page)).toBe('\tnet = 5\n\tnet');

    const paste = (data: string) =>
      page.evaluate((data) => {
        const transfer = new DataTransfer();
        transfer.setData('text/plain', data);
        document
          .querySelector('.cm-content')!
          .dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
      }, data);
    await page.keyboard.press('Enter');
    await paste('a\r\nb\rc');
    expect(await text(page)).toBe('\tnet = 5\n\tnet\n\ta\nb\nc');
    expect(await body(page)).toBe(await text(page));
    const lines = () => page.evaluate(() => (window as any).__lab.editor.view.state.doc.lines as number);
    expect(await page.evaluate(() => document.querySelectorAll('.cm-line').length)).toBe(5);

    // 9,900 lines from elsewhere; a paste of 200 more does nothing.
    await fromPeer(page, 'end', '\nx'.repeat(9_895));
    expect(await lines()).toBe(9_900);
    await paste('y\n'.repeat(200));
    expect(await lines()).toBe(9_900);
    // Exactly 10,000: Enter on the last line does nothing.
    await fromPeer(page, 'end', '\nx'.repeat(100));
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Enter');
    expect(await lines()).toBe(10_000);
    // Others pass the limit; the user may then delete lines.
    await fromPeer(page, 'end', '\nz'.repeat(50));
    expect(await lines()).toBe(10_050);
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Shift+ArrowUp');
    await page.keyboard.press('Backspace');
    expect(await lines()).toBe(10_049);
    expect(await body(page)).toBe(await text(page));
    await page.context().close();
  });
});

describe('name completion', () => {
  const names = Array.from({ length: 11 }, (_, i) => `flight leg${i} = ${i + 1}`).join('\n');
  const sheet = `flight cost = 300\n${names}\nrent = 1200 EUR\n`;

  async function list(page: Page) {
    return page.evaluate(() => {
      const box = document.querySelector('.cm-tooltip-autocomplete');
      if (!box) return null;
      return {
        options: [...box.querySelectorAll('li')].map((li) => li.querySelector('.cm-completionLabel')!.textContent),
        bold: [...box.querySelectorAll('li .cm-completionMatchedText')].map((b) => [
          b.textContent,
          getComputedStyle(b).fontWeight,
        ])[0],
        detail: box.querySelector('li .cm-completionDetail')?.textContent,
        selected: box.querySelector('li[aria-selected] .cm-completionLabel')?.textContent,
        footer: [...box.querySelectorAll('.cm-vorlin-completion-footer')].map((f) => f.textContent),
      };
    });
  }
  const openList = async (page: Page) => {
    await page.waitForSelector('.cm-tooltip-autocomplete li');
    await page.waitForTimeout(100);
  };

  it('offers the names above with their answers, at most 8 drawn, and fills in by Tab or after a move', async () => {
    const page = await open({ text: sheet });
    await page.click('.cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('fli');
    await openList(page);
    const shown = (await list(page))!;
    expect(shown.options).toHaveLength(8);
    expect(shown.options[0]).toBe('flight leg10');
    expect(shown.bold).toEqual(['fli', '600']);
    expect(shown.detail).toBe('11');
    expect(shown.footer).toEqual(['Tab to fill in', '↑↓ to choose']);
    await page.keyboard.press('Tab');
    expect((await text(page)).endsWith('\nflight leg10')).toBe(true);

    // Enter after only typing begins a new line and closes the list.
    await page.keyboard.press('Enter');
    await page.keyboard.type('re');
    await openList(page);
    await page.keyboard.press('Enter');
    expect((await text(page)).endsWith('\nre\n')).toBe(true);
    expect(await list(page)).toBeNull();

    // After ArrowDown, Enter fills in; after ArrowDown and another letter it does not.
    await page.keyboard.type('cos');
    await openList(page);
    expect((await list(page))!.bold).toEqual(['cos', '600']);
    await page.keyboard.press('ArrowDown');
    expect((await list(page))!.selected).toBe('flight cost');
    await page.keyboard.press('Enter');
    expect((await text(page)).endsWith('\nflight cost')).toBe(true);
    await page.keyboard.press('Enter');
    await page.keyboard.type('fl');
    await openList(page);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.type('i');
    await openList(page);
    await page.keyboard.press('Enter');
    expect((await text(page)).endsWith('\nfli\n')).toBe(true);

    // Read-only: the list takes neither Tab nor Enter.
    await page.keyboard.type('ren');
    await openList(page);
    await page.evaluate(() => (window as any).__lab.editor.setReadOnly(true));
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    expect((await text(page)).endsWith('\nren')).toBe(true);
    await page.context().close();
  });
});

describe('title keys', () => {
  it('leave the editor upwards into the title', async () => {
    const long = 'word '.repeat(200);
    const page = await open({ text: `${long}\nsecond` });
    const focus = () =>
      page.evaluate(() => {
        const active = document.activeElement as HTMLInputElement;
        return active.getAttribute('aria-label') === 'Title'
          ? `title:${active.selectionStart}`
          : `editor:${(window as any).__lab.editor.view.state.selection.main.head}`;
      });
    await page.evaluate(() => {
      const lab = (window as any).__lab;
      lab.doc.getMap('meta').set('title', 'Trip');
      const view = lab.editor.view;
      view.focus();
      // The second row of the wrapped first line.
      const second = view.posAtCoords({ x: view.coordsAtPos(0).left + 5, y: view.coordsAtPos(0).top + 40 });
      view.dispatch({ selection: { anchor: second } });
    });
    await page.keyboard.press('ArrowUp');
    expect(await focus()).toMatch(/^editor:\d+$/);
    expect(Number((await focus()).split(':')[1])).toBeLessThan(40);
    await page.keyboard.press('ArrowUp');
    expect(await focus()).toBe('title:4');

    // Backspace on an empty first line of three lines removes it, then leaves.
    await page.evaluate(() => {
      const view = (window as any).__lab.editor.view;
      view.dispatch({
        changes: { from: 0, to: view.state.doc.length, insert: '\nrent = 5\nrent' },
        selection: { anchor: 0 },
      });
      view.focus();
    });
    await page.keyboard.press('Backspace');
    expect(await text(page)).toBe('rent = 5\nrent');
    expect(await focus()).toBe('title:4');

    // Read-only: never deletes, still leaves.
    await page.evaluate(() => {
      const lab = (window as any).__lab;
      lab.editor.view.dispatch({ changes: { from: 0, insert: '\n' }, selection: { anchor: 0 } });
      lab.editor.setReadOnly(true);
      lab.editor.view.contentDOM.focus();
    });
    await page.keyboard.press('Backspace');
    expect(await text(page)).toBe('\nrent = 5\nrent');
    await page.context().close();
  });

  it('in a one-line empty sheet Backspace only leaves', async () => {
    const page = await open();
    await page.click('.cm-content');
    await page.keyboard.press('Backspace');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Title');
    expect(await text(page)).toBe('');
    await page.context().close();
  });
});

describe('minimap', () => {
  /** The canvas's pixels in layout px: the alpha at (x, y). */
  const alphaAt = (page: Page, points: Array<[number, number]>) =>
    page.evaluate((points) => {
      const canvas = document.querySelector('canvas')!;
      const r = canvas.width / canvas.clientWidth;
      const context = canvas.getContext('2d')!;
      return points.map(([x, y]) => context.getImageData(Math.floor(x * r), Math.floor(y * r), 1, 1).data[3]);
    }, points);
  const look = JSON.stringify({ currentLine: true, lineNumbers: false, minimap: true });

  it('draws lines, answers and the band, and scrolls the sheet by pointer', async () => {
    const lines = [
      '1 + 1',
      `    ${'x'.repeat(96)}`,
      '// a note',
      '1234567890123.4 km in kilometres',
      '',
      'plain words',
      'a',
      'b',
      'c',
      'd',
    ];
    // The section is 624px high with 24px of top padding: a minimap of 600px.
    const page = await open({ text: lines.join('\n'), look }, { viewport: { width: 1000, height: 624 } });
    await frames(page);
    const size = await page.evaluate(() => {
      const canvas = document.querySelector('canvas')!;
      return [canvas.clientWidth, canvas.clientHeight, canvas.width];
    });
    expect(size).toEqual([64, 600, 64]);
    // Rows of 4px in the top 40px, bars 2px high and centred; no band with every line on screen.
    const c = 64 / 48;
    const [row1, indentStart, indentBefore, longEnd, longAfter, below] = await alphaAt(page, [
      [1, 1.5],
      [4 * c + 0.5, 5.5],
      [4 * c - 1, 5.5],
      [(4 + 33.6) * c - 0.5, 5.5],
      [(4 + 33.6) * c + 1, 5.5],
      [10, 45],
    ]);
    expect(row1).toBeGreaterThan(0);
    expect(indentStart).toBeGreaterThan(0);
    expect(indentBefore).toBe(0);
    expect(longEnd).toBeGreaterThan(0);
    expect(longAfter).toBe(0);
    expect(below).toBe(0);
    const colours = await page.evaluate(() => {
      const context = document.querySelector('canvas')!.getContext('2d')!;
      const at = (x: number, y: number) => [...context.getImageData(x, y, 1, 1).data];
      return {
        text: at(1, 1),
        comment: at(1, 9),
        answerLong: at(64 - 16, 13),
        answerShort: at(63, 1),
        shortStart: at(61, 1),
        longStart: at(47, 13),
        noAnswer: at(63, 9),
      };
    });
    // Colours and alphas as drawn (the surface keeps colours premultiplied by a small alpha,
    // so they come back a few steps off).
    const near = (actual: number[], expected: number[]) =>
      actual.forEach((v, i) => expect(Math.abs(v - (expected[i] as number))).toBeLessThanOrEqual(i < 3 ? 4 : 1));
    near(colours.text, [0x1d, 0x1b, 0x20, 0.35 * 255]);
    near(colours.comment, [0xa6, 0xa2, 0xad, 0.5 * 255]);
    near(colours.answerLong, [0x2a, 0x5b, 0xd7, 0.7 * 255]);
    near(colours.answerShort, [0x2a, 0x5b, 0xd7, 0.7 * 255]);
    // A one-character answer's bar is one column; one of 12 characters or more is 16px.
    expect([colours.shortStart[3], colours.longStart[3]]).toEqual([0, 0]);
    expect(colours.noAnswer[3]).toBe(0);
    await page.context().close();
  });

  it('shrinks rows on long sheets, drags the band without a jump, jumps when pressed below it, draws once per frame', async () => {
    const page = await open({ look }, { viewport: { width: 1000, height: 524 }, deviceScaleFactor: 2 });
    await page.evaluate(() => {
      const body = (window as any).__lab.doc.getText('body');
      body.insert(0, Array.from({ length: 1000 }, (_, i) => `${i} km`).join('\n'));
    });
    await frames(page);
    expect(await page.evaluate(() => document.querySelector('canvas')!.width)).toBe(128);
    // 1,000 lines in 500px: rows of 0.5px, bars 1px high; a band over the lines on screen.
    const state = () =>
      page.evaluate(() => {
        const section = document.querySelector('section')!;
        const canvas = document.querySelector('canvas')!;
        const context = canvas.getContext('2d')!;
        // Left of the answer bars and right of the line bars: only the band is drawn here.
        const column = context.getImageData(60, 0, 1, canvas.height).data;
        let top = -1;
        let bottom = -1;
        for (let y = 0; y < canvas.height; y++) {
          if (column[y * 4 + 3]! > 0 && column[y * 4 + 3]! < 60) {
            if (top < 0) top = y;
            bottom = y;
          }
        }
        return { scroll: section.scrollTop, bandTop: top / 2, bandBottom: bottom / 2 };
      });
    const before = await state();
    expect(before.scroll).toBe(0);
    expect(before.bandTop).toBe(0);
    expect(before.bandBottom).toBeGreaterThan(4);
    expect(before.bandBottom).toBeLessThan(20);
    const box = (await page.locator('canvas').boundingBox())!;
    // Inside the band: the band follows the pointer by exactly the distance moved.
    await page.mouse.move(box.x + 30, box.y + 2);
    await page.mouse.down();
    await page.mouse.move(box.x + 30, box.y + 102, { steps: 5 });
    await page.mouse.up();
    await frames(page);
    const dragged = await state();
    expect(Math.abs(dragged.bandTop - 100)).toBeLessThanOrEqual(1);
    // Below the band: it jumps to centre on the pointer.
    await page.mouse.move(box.x + 30, box.y + 300);
    await page.mouse.down();
    await page.mouse.up();
    await frames(page);
    const jumped = await state();
    expect((jumped.bandTop + jumped.bandBottom) / 2).toBeCloseTo(300, -1);
    // A right-button press does nothing.
    await page.mouse.move(box.x + 30, box.y + 450);
    await page.mouse.down({ button: 'right' });
    await page.mouse.up({ button: 'right' });
    await frames(page);
    expect((await state()).scroll).toBe(jumped.scroll);

    // Fifty changes within one frame: one drawing.
    const drawings = await page.evaluate(async () => {
      let count = 0;
      const clear = CanvasRenderingContext2D.prototype.clearRect;
      CanvasRenderingContext2D.prototype.clearRect = function (...args) {
        count++;
        return clear.apply(this, args);
      };
      await new Promise((resolve) => requestAnimationFrame(resolve));
      count = 0;
      const view = (window as any).__lab.editor.view;
      for (let k = 0; k < 50; k++) view.dispatch({ changes: { from: 0, insert: '1' } });
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      return count;
    });
    expect(drawings).toBe(1);
    await page.context().close();
  });
});
