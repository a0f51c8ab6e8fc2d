// People editing one sheet on the lab page in Debian's Chromium, against the local server:
// text and answers both ways, carets, merging after a cut, undo of one's own edits only,
// roles, the device's copy without the server, and peers that publish odd presence.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Page } from 'playwright-core';
import * as encoding from 'lib0/encoding';
import { Awareness, encodeAwarenessUpdate } from 'y-protocols/awareness';
import { testServer, type TestServer } from '../../server/src/test-helpers.ts';
import { newSheetDoc, readBody, sheetBody } from '../sync/doc/sheetDoc.ts';
import { LiveRoom } from '../sync/live/liveRoom.ts';
import { nodeConnector } from '../sync/live/nodeConnector.ts';
import { newPresenceStore } from '../sync/live/presence.ts';
import { labPath, startLabRig, type LabRig } from './testing/labRig.ts';

let t: TestServer;
let rig: LabRig;
const cleanups: Array<() => unknown> = [];

beforeAll(async () => {
  t = await testServer();
  rig = await startLabRig(t.server.url);
});
afterAll(async () => {
  await rig?.stop();
  await t?.server.close();
});
beforeEach(async () => {
  for (const cleanup of cleanups.splice(0).reverse()) await cleanup();
  rig.cut(false);
});

interface Person {
  token: string;
  user: { id: string; name: string; email: string };
}

let sheets = 0;
/** A sheet of `owner`'s, joined by the others with the given roles. */
async function sharedSheet(owner: Person, others: Array<[Person, 'editor' | 'viewer']>): Promise<string> {
  const id = `lab-${++sheets}`;
  await t.call('POST', '/sheets', { body: { id }, token: owner.token });
  for (const [person, role] of others) {
    const link = (await t.call('POST', `/sheets/${id}/links`, { body: { role }, token: owner.token })).body;
    await t.call('POST', `/links/${link.token}/join`, { token: person.token });
  }
  return id;
}

async function person(name: string, avatarColor: number): Promise<Person & { avatarColor: number }> {
  const made = await t.user(`${name.toLowerCase()}-${Math.random().toString(36).slice(2)}@example.org`, name);
  return { ...made, avatarColor };
}

/** The lab page of one person (a browser context of their own) on the sheet. */
async function labPage(who: Person & { avatarColor: number }, sheetId: string, extra: Record<string, string> = {}) {
  const context = await rig.browser.newContext({ viewport: { width: 1100, height: 800 } });
  cleanups.push(() => context.close());
  const page = await context.newPage();
  const user = { ...who.user, username: null, avatarUrl: null, avatarColor: String(who.avatarColor) };
  const address = new URLSearchParams({
    sheet: sheetId,
    token: who.token,
    user: JSON.stringify(user),
    retry: '300',
    ...extra,
  });
  await page.goto(`${rig.origin}${labPath}?${address}`);
  await page.waitForFunction(() => (window as any).__lab?.editor);
  return page;
}

const connected = (page: Page) =>
  vi.waitFor(
    async () => expect(await page.evaluate(() => (window as any).__lab.session.room?.status)).toBe('connected'),
    {
      timeout: 10_000,
    },
  );

/** The editor's text and what each line shows, with what evaluateSheet gives for that text. */
function screen(page: Page) {
  return page.evaluate(() => {
    const lab = (window as any).__lab;
    const view = lab.editor.view;
    const text: string = view.state.doc.toString();
    const result = lab.evaluateSheet(text, lab.getOptions());
    const drawn = [...document.querySelectorAll('.cm-line')].map(
      (line) => line.querySelector('.cm-vorlin-answer')?.textContent ?? null,
    );
    const expected = result.lines.map((line: any) =>
      line.answer ? line.answer.value + (line.answer.unit ? ` ${line.answer.unit}` : '') : null,
    );
    return { text, body: lab.doc.getText('body').toString(), drawn, expected };
  });
}

async function sees(page: Page, text: string): Promise<void> {
  await vi.waitFor(
    async () => {
      const shown = await screen(page);
      expect(shown.text).toBe(text);
      expect(shown.body).toBe(text);
      expect(shown.drawn).toEqual(shown.expected);
    },
    { timeout: 10_000 },
  );
}

/** The server's text, as a fresh peer receives it. */
async function serverText(who: Person, sheetId: string): Promise<string> {
  const doc = newSheetDoc();
  let synced = false;
  const room = new LiveRoom({
    doc,
    awareness: newPresenceStore(doc),
    connect: nodeConnector(`${t.server.apiBase.replace(/^http/, 'ws')}/sheets/${sheetId}/live`, () => who.token),
    onSynced: () => (synced = true),
  });
  try {
    await vi.waitFor(() => expect(synced).toBe(true), { timeout: 10_000 });
    return readBody(doc);
  } finally {
    room.destroy();
  }
}

/** A Node peer on the sheet, with presence. */
function nodePeer(who: Person, sheetId: string) {
  const doc = newSheetDoc();
  const awareness = newPresenceStore(doc);
  let synced = false;
  const room = new LiveRoom({
    doc,
    awareness,
    connect: nodeConnector(`${t.server.apiBase.replace(/^http/, 'ws')}/sheets/${sheetId}/live`, () => who.token),
    onSynced: () => (synced = true),
  });
  cleanups.push(() => room.destroy());
  return { doc, awareness, room, synced: () => vi.waitFor(() => expect(synced).toBe(true), { timeout: 10_000 }) };
}

describe('two people on one sheet', () => {
  it('see each other’s text, answers and carets, converge, merge after a cut, and undo only their own', async () => {
    const ann = await person('Ann', 0);
    const ben = await person('Ben', 1);
    const sheetId = await sharedSheet(ann, [[ben, 'editor']]);
    const a = await labPage(ann, sheetId);
    const b = await labPage(ben, sheetId);
    await connected(a);
    await connected(b);

    await a.click('.cm-content');
    await a.keyboard.type('rent = 1200 EUR\nrent × 2\nfood 300 EUR');
    await sees(b, 'rent = 1200 EUR\nrent × 2\nfood 300 EUR');
    await b.click('.cm-line:last-child');
    await b.keyboard.press('End');
    await b.keyboard.type('\nrent + 5');
    await sees(a, 'rent = 1200 EUR\nrent × 2\nfood 300 EUR\nrent + 5');

    // A selects three lines: B sees A's caret and name in A's colour, the middle line tinted.
    await a.evaluate(() => {
      const view = (window as any).__lab.editor.view;
      view.focus();
      view.dispatch({ selection: { anchor: 2, head: view.state.doc.line(3).from + 4 } });
    });
    await vi.waitFor(
      async () => {
        const caret = await b.evaluate(() => {
          const caret = document.querySelector('.cm-vorlin-remote-caret') as HTMLElement | null;
          const label = caret?.querySelector('.cm-vorlin-remote-name') as HTMLElement | null;
          const lines = [...document.querySelectorAll('.cm-line')] as HTMLElement[];
          const tinted = [
            ...document.querySelectorAll('.cm-content span[style*="background-color"]:not(.cm-vorlin-remote-name)'),
          ].map((s) => s.textContent);
          return caret && label
            ? {
                colour: getComputedStyle(caret).borderLeftColor,
                name: label.textContent,
                labelColour: getComputedStyle(label).backgroundColor,
                shown: getComputedStyle(label).display !== 'none' && getComputedStyle(label).visibility === 'visible',
                middle: lines[1]!.style.backgroundColor,
                tinted,
              }
            : null;
        });
        expect(caret).toEqual({
          colour: 'rgb(42, 120, 214)',
          name: 'Ann',
          labelColour: 'rgb(42, 120, 214)',
          shown: true,
          middle: 'rgba(42, 120, 214, 0.2)',
          tinted: ['nt = 1200 EUR', 'food'],
        });
      },
      { timeout: 10_000 },
    );

    // Both type in one line at once: both screens and the server converge.
    await a.evaluate(() => {
      const view = (window as any).__lab.editor.view;
      view.dispatch({ selection: { anchor: view.state.doc.line(2).to } });
    });
    await b.evaluate(() => {
      const view = (window as any).__lab.editor.view;
      view.focus();
      view.dispatch({ selection: { anchor: view.state.doc.line(2).from } });
    });
    await Promise.all([a.keyboard.type(' + 1'), b.keyboard.type('2 × ')]);
    const together = 'rent = 1200 EUR\n2 × rent × 2 + 1\nfood 300 EUR\nrent + 5';
    await sees(a, together);
    await sees(b, together);
    expect(await serverText(ann, sheetId)).toBe(together);

    // Both cut off: the way to the server cut (the rig's relay: a browser's offline mode
    // leaves WebSockets alone), the server dropping their sockets, the pages offline.
    rig.cut(true);
    await t.control('POST', '/__test/live/drop', { sheetId });
    for (const page of [a, b]) {
      await page.waitForFunction(() => (window as any).__lab.session.room?.status !== 'connected', undefined, {
        polling: 50,
      });
      await page.context().setOffline(true);
    }
    // More than 500 ms after A's last edit: a step of its own in A's history.
    await a.waitForTimeout(600);
    await a.keyboard.press('Control+End');
    await a.keyboard.type('\ntaxi 20 EUR');
    await b.keyboard.press('Control+Home');
    await b.keyboard.type('// trip\n');
    expect(await serverText(ann, sheetId)).toBe(together);
    rig.cut(false);
    await a.context().setOffline(false);
    await b.context().setOffline(false);
    const merged = `// trip\n${together}\ntaxi 20 EUR`;
    await sees(a, merged);
    await sees(b, merged);
    await vi.waitFor(async () => expect(await serverText(ann, sheetId)).toBe(merged), { timeout: 10_000 });

    // Ctrl+Z on A takes back only A's last edit.
    await a.waitForTimeout(600);
    await a.evaluate(() => (window as any).__lab.editor.view.focus());
    await a.keyboard.press('Control+z');
    const undone = `// trip\n${together}`;
    await sees(a, undone);
    await sees(b, undone);
  });

  it('a viewer cannot type until the owner makes them an editor, then types without a reload', async () => {
    const ann = await person('Ann', 2);
    const cy = await person('Cy', 3);
    const sheetId = await sharedSheet(ann, [[cy, 'viewer']]);
    const a = await labPage(ann, sheetId);
    const c = await labPage(cy, sheetId);
    await connected(a);
    await connected(c);
    await a.click('.cm-content');
    await a.keyboard.type('5 km');
    await sees(c, '5 km');
    await vi.waitFor(async () => expect(await c.evaluate(() => (window as any).__lab.role)).toBe('viewer'));
    await c.click('.cm-content');
    await c.keyboard.type('x');
    expect((await screen(c)).text).toBe('5 km');
    await t.call('PATCH', `/sheets/${sheetId}/members/${cy.user.id}`, { body: { role: 'editor' }, token: ann.token });
    await vi.waitFor(async () => expect(await c.evaluate(() => (window as any).__lab.role)).toBe('editor'));
    await c.click('.cm-content');
    await c.keyboard.press('Control+End');
    await c.keyboard.type(' in m');
    await sees(a, '5 km in m');
    expect(await c.evaluate(() => (window as any).__lab.editors)).toBe(1);
  });

  it('a reload with the server cut shows the text and answers from the device at once', async () => {
    const ann = await person('Ann', 4);
    const sheetId = await sharedSheet(ann, []);
    const a = await labPage(ann, sheetId);
    await connected(a);
    await a.click('.cm-content');
    await a.keyboard.type('rent = 800 EUR\nrent × 12');
    await sees(a, 'rent = 800 EUR\nrent × 12');
    await vi.waitFor(async () => expect(await serverText(ann, sheetId)).toBe('rent = 800 EUR\nrent × 12'));
    rig.cut(true);
    await a.reload();
    await a.waitForFunction(() => (window as any).__lab?.editor);
    await sees(a, 'rent = 800 EUR\nrent × 12');
    expect((await screen(a)).drawn).toEqual(['800.00 EUR', '9,600.00 EUR']);
    expect(await a.evaluate(() => (window as any).__lab.session.room?.status)).not.toBe('connected');
  });
});

describe('the binding', () => {
  it('writes one transaction per update, takes a change from elsewhere as one change, and keeps CR and CRLF in step', async () => {
    const ann = await person('Ann', 5);
    const sheetId = await sharedSheet(ann, []);
    const a = await labPage(ann, sheetId);
    await connected(a);
    const peer = nodePeer(ann, sheetId);
    await peer.synced();
    // A change of two ranges at once is one transaction of the shared document.
    await a.evaluate(() => {
      const lab = (window as any).__lab;
      const view = lab.editor.view;
      view.dispatch({ changes: { from: 0, insert: '1 + 1\n2 + 2' } });
      lab.transactions = 0;
      lab.doc.on('afterTransaction', () => lab.transactions++);
      lab.updates = [];
      const update = view.update.bind(view);
      view.update = (transactions: any[]) => {
        // The changes of the document in this update, each as whether it is a user event.
        const changes = transactions.filter((tr) => tr.docChanged);
        if (changes.length)
          lab.updates.push(
            changes.map((tr) => ['input', 'delete', 'undo', 'redo', 'move'].some((event) => tr.isUserEvent(event))),
          );
        update(transactions);
      };
      view.dispatch({
        changes: [
          { from: 0, insert: '3' },
          { from: 6, insert: '4' },
        ],
        userEvent: 'input.type',
      });
    });
    expect(await a.evaluate(() => (window as any).__lab.transactions)).toBe(1);
    await a.evaluate(() => ((window as any).__lab.updates = []));
    await vi.waitFor(() => expect(readBody(peer.doc)).toBe('31 + 1\n42 + 2'));

    // From the Node peer: line breaks written as CRLF and as a lone CR.
    sheetBody(peer.doc).insert(readBody(peer.doc).length, '\r\n5 km\r6 km\r\n');
    await vi.waitFor(async () => expect((await screen(a)).text).toBe('31 + 1\n42 + 2\r\n5 km\r6 km\r\n'));
    expect(await a.evaluate(() => (window as any).__lab.updates)).toEqual([[false]]);
    await a.click('.cm-content');
    await a.keyboard.press('Control+End');
    await a.keyboard.type('7 km');
    sheetBody(peer.doc).insert(0, '\r\n');
    const text = '\r\n31 + 1\n42 + 2\r\n5 km\r6 km\r\n7 km';
    await vi.waitFor(async () => expect((await screen(a)).text).toBe(text));
    expect((await screen(a)).body).toBe(text);
    await vi.waitFor(() => expect(readBody(peer.doc)).toBe(text));
    expect(await serverText(ann, sheetId)).toBe(text);
  });

  it('a raw peer publishing a malformed cursor, a cursor in another type and a hostile colour breaks nothing', async () => {
    const ann = await person('Ann', 0);
    const raw = await person('Raw', 1);
    const sheetId = await sharedSheet(ann, [[raw, 'editor']]);
    const a = await labPage(ann, sheetId);
    await connected(a);
    await a.click('.cm-content');
    await a.keyboard.type('rent = 5\nrent × 2');
    await sees(a, 'rent = 5\nrent × 2');

    // A socket of its own, speaking the presence frames directly.
    const frames: Uint8Array[] = [];
    const socket = await nodeConnector(
      `${t.server.apiBase.replace(/^http/, 'ws')}/sheets/${sheetId}/live`,
      () => raw.token,
    )({
      onMessage: () => {},
      onClose: () => {},
    });
    cleanups.push(() => socket.close());
    const fake = new Awareness(newSheetDoc());
    const publish = (state: unknown) => {
      fake.setLocalState(state as Record<string, unknown>);
      const e = encoding.createEncoder();
      encoding.writeVarUint(e, 1);
      encoding.writeVarUint8Array(e, encodeAwarenessUpdate(fake, [fake.clientID]));
      frames.push(encoding.toUint8Array(e));
      socket.send(frames[frames.length - 1]!);
    };
    const user = { id: raw.user.id, name: '<b>Raw</b>', avatarColor: 1 };
    const states = [
      { user: { ...user, color: 'red; background: url(https://x.example/)' }, cursor: { anchor: 'x', head: [1] } },
      {
        user,
        cursor: { anchor: { type: null, tname: 'evil', item: null, assoc: 0 }, head: { tname: 'meta', item: null } },
      },
      { user, cursor: { anchor: { item: { client: 1, clock: 99 } }, head: { item: { client: 1.5, clock: -1 } } } },
      {
        user: { ...user, color: 'red; background: url(https://x.example/)' },
        cursor: {
          anchor: { type: null, tname: 'body', item: null, assoc: 0 },
          head: { type: null, tname: 'body', item: null, assoc: 0 },
        },
      },
    ];
    for (const state of states.slice(0, 3)) {
      publish(state);
      await a.waitForTimeout(150);
      expect(await a.locator('.cm-vorlin-remote-caret').count()).toBe(0);
    }
    // A well-formed cursor at the end with a hostile colour: drawn, in the palette's colour.
    publish(states[3]);
    await vi.waitFor(async () => expect(await a.locator('.cm-vorlin-remote-caret').count()).toBe(1));
    const drawn = await a.evaluate(() => {
      const caret = document.querySelector('.cm-vorlin-remote-caret') as HTMLElement;
      return {
        colour: getComputedStyle(caret).borderLeftColor,
        label: caret.textContent,
        markup: caret.querySelector('b') !== null,
        roots: [...(window as any).__lab.doc.share.keys()].sort(),
      };
    });
    expect(drawn).toEqual({
      colour: 'rgb(194, 106, 30)',
      label: '<b>Raw</b>',
      markup: false,
      roots: ['body', 'meta', 'rates'],
    });
    await a.keyboard.type('\n3 km');
    await sees(a, 'rent = 5\nrent × 2\n3 km');
  });
});
