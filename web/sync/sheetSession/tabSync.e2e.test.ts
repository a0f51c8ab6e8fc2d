// Window sync between two pages of one browser context.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { blankPath, startBrowserRig, type BrowserRig } from '../doc/testing/browser.ts';

let rig: BrowserRig;
beforeAll(async () => {
  rig = await startBrowserRig();
});
afterAll(async () => {
  await rig?.stop();
});

const setup = `
  window.open_ = async (id, withCopy) => {
    const { openSheetSession, presentPeople } = await import('/sync/sheetSession/sheetSession.ts');
    window.presentPeople = presentPeople;
    window.docs = await import('/sync/doc/sheetDoc.ts');
    const never = () => ({ ready: new Promise(() => {}), destroy() {} });
    window.session = openSheetSession({
      sheetId: id,
      user: { id: 'me', name: 'Me', username: null, avatarColor: 1, avatarUrl: null },
      ...(withCopy ? {} : { openCopy: never }),
    });
  };
  window.heard = [];
  window.listen = (id) => {
    const channel = new BroadcastChannel('vorlin-sheet-' + id);
    channel.onmessage = (e) => window.heard.push(e.data.t);
  };
`;

it("a second page shows the first page's content at once, follows its edits and echoes nothing", async () => {
  const context = await rig.browser.newContext();
  const a = await context.newPage();
  const b = await context.newPage();
  await a.goto(rig.origin + blankPath);
  await b.goto(rig.origin + blankPath);
  await a.evaluate(setup);
  await b.evaluate(setup);
  await a.evaluate(async () => {
    const w = window as any;
    await w.open_('tabs', true);
    await w.session.ready;
    w.docs.sheetBody(w.session.doc).insert(0, 'lunch 12 EUR');
  });
  // B's local copy never loads here: what it shows can only have come from window A.
  await b.evaluate(() => (window as any).open_('tabs', false));
  await b.waitForFunction(() => (window as any).docs.readBody((window as any).session.doc) === 'lunch 12 EUR');
  const people = await b.evaluate(() => {
    const w = window as any;
    return { states: w.session.awareness.getStates().size, people: w.presentPeople(w.session.awareness).length };
  });
  expect(people).toEqual({ states: 2, people: 0 });

  await b.evaluate(() => (window as any).listen('tabs'));
  await a.evaluate(() => {
    const w = window as any;
    w.docs.sheetBody(w.session.doc).insert(0, 'coffee 3 EUR\n');
  });
  await b.waitForFunction(() => (window as any).docs.readBody((window as any).session.doc).startsWith('coffee'));
  await b.waitForTimeout(300);
  expect(await b.evaluate(() => (window as any).heard)).toEqual(['update']);

  // Closing A's page drops its presence from B at once.
  const clientA = await a.evaluate(() => (window as any).session.doc.clientID);
  await a.close();
  await b.waitForFunction((id) => !(window as any).session.awareness.getStates().has(id), clientA);
  await context.close();
});
