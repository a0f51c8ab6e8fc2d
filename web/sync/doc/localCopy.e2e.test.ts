// The local copy in a real browser's IndexedDB.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { blankPath, startBrowserRig, type BrowserRig } from './testing/browser.ts';

let rig: BrowserRig;
beforeAll(async () => {
  rig = await startBrowserRig();
});
afterAll(async () => {
  await rig?.stop();
});

async function blankPage(): Promise<Page> {
  const context = await rig.browser.newContext();
  const page = await context.newPage();
  await page.goto(rig.origin + blankPath);
  return page;
}

/** Opens a session of the sheet in the page (no live room: no server is running) and runs `body`. */
const inSession = `
  window.openSheet = async (id) => {
    const { openSheetSession } = await import('/sync/sheetSession/sheetSession.ts');
    const doc = await import('/sync/doc/sheetDoc.ts');
    const session = openSheetSession({ sheetId: id });
    await session.ready;
    return { session, doc };
  };
  window.countRecords = (id) => new Promise((resolve, reject) => {
    const open = indexedDB.open('vorlin-sheet-' + id);
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const req = open.result.transaction('updates').objectStore('updates').count();
      req.onsuccess = () => { open.result.close(); resolve(req.result); };
    };
  });
`;

describe('local copy in Chromium', () => {
  it('keeps the content across a reload without any server', async () => {
    const page = await blankPage();
    await page.evaluate(inSession);
    await page.evaluate(async () => {
      const { session, doc } = await (window as any).openSheet('reload');
      doc.writeTitle(session.doc, 'Holiday');
      doc.sheetBody(session.doc).insert(0, 'flights 420 EUR\nhotel 3 nights');
      await new Promise((r) => setTimeout(r, 100));
    });
    await page.reload();
    await page.evaluate(inSession);
    const content = await page.evaluate(async () => {
      const { session, doc } = await (window as any).openSheet('reload');
      return { title: doc.readTitle(session.doc), body: doc.readBody(session.doc), readyNow: session.readyNow };
    });
    expect(content).toEqual({ title: 'Holiday', body: 'flights 420 EUR\nhotel 3 nights', readyNow: false });
    await page.context().close();
  });

  it('compacts the table a second after it reaches 500 records', async () => {
    const page = await blankPage();
    await page.evaluate(inSession);
    const counts = await page.evaluate(async () => {
      const w = window as any;
      const { session, doc } = await w.openSheet('compact');
      for (let i = 0; i < 520; i++) doc.sheetBody(session.doc).insert(i, 'x');
      await new Promise((r) => setTimeout(r, 300));
      const before = await w.countRecords('compact');
      await new Promise((r) => setTimeout(r, 1500));
      const after = await w.countRecords('compact');
      return { before, after, length: doc.readBody(session.doc).length };
    });
    expect(counts.before).toBeGreaterThanOrEqual(500);
    expect(counts.after).toBe(1);
    await page.reload();
    await page.evaluate(inSession);
    const length = await page.evaluate(async () => {
      const { session, doc } = await (window as any).openSheet('compact');
      return doc.readBody(session.doc).length;
    });
    expect(length).toBe(520);
    await page.context().close();
  });

  it('opens with the rest of the records when one is garbage', async () => {
    const page = await blankPage();
    await page.evaluate(inSession);
    await page.evaluate(async () => {
      const { session, doc } = await (window as any).openSheet('garbage');
      doc.sheetBody(session.doc).insert(0, 'still readable');
      await new Promise((r) => setTimeout(r, 100));
      await session.close();
      await new Promise<void>((resolve) => {
        const open = indexedDB.open('vorlin-sheet-garbage');
        open.onsuccess = () => {
          const tx = open.result.transaction('updates', 'readwrite');
          tx.objectStore('updates').add(new Uint8Array([0xff, 0x13, 0x37, 0x00, 0x42]));
          tx.objectStore('updates').add({ not: 'an update' });
          tx.oncomplete = () => {
            open.result.close();
            resolve();
          };
        };
      });
    });
    await page.reload();
    await page.evaluate(inSession);
    const body = await page.evaluate(async () => {
      const { session, doc } = await (window as any).openSheet('garbage');
      return doc.readBody(session.doc);
    });
    expect(body).toBe('still readable');
    await page.context().close();
  });
});
