// The sheet page in Chromium against the local server: the title field and focus rules, two
// people editing live, the options reaching the same editor, roles and refusals, going
// offline, losing the sheet, the list kept in step, and the keys of the page.
import { beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { readBody, readCurrency, sheetBody, sheetMeta } from '../../sync/doc/sheetDoc.ts';
import { appRigForFile } from '../../testing/appRigForFile.ts';
import {
  answers,
  focused,
  lines,
  liveControl,
  nodePeer,
  openSheet,
  serverSheet,
  share,
  typeAtEnd,
  type NodePeer,
} from './testing/sheetRig.ts';

const rig = appRigForFile();
const peers: NodePeer[] = [];
beforeEach(async () => {
  for (const peer of peers.splice(0)) peer.stop();
});

/** Polls for up to 10 s: a live change or a reconnection takes a moment. */
const poll = <T>(check: () => T | Promise<T>, options: { timeout?: number } = {}) =>
  expect.poll(check, { timeout: 10_000, interval: 50, ...options });
const title = (page: Page) => page.getByRole('textbox', { name: 'Title' });
const selection = (page: Page) =>
  title(page).evaluate((field: HTMLInputElement) => [field.selectionStart, field.selectionEnd]);
const toasts = (page: Page) =>
  page.locator('[data-sonner-toast]').evaluateAll((all) => all.map((toast) => (toast as HTMLElement).innerText));
const hash = (page: Page) => page.evaluate(() => location.hash);
const readOnlyEditor = (page: Page) =>
  page.locator('section[aria-label="Sheet"] .cm-content').getAttribute('contenteditable');

function peer(sheetId: string, token: string, person?: { id: string; name: string; username?: string | null }) {
  const made = nodePeer(rig, sheetId, token, person);
  peers.push(made);
  return made;
}

describe('the title field', () => {
  it('first: caret in the title, Enter to the editor, Arrow Up back; lines get answers', async () => {
    const { token } = await rig.signedInUser();
    const sheetId = await serverSheet(rig, token);
    const context = await rig.newContext();
    // The development build mounts the page twice at first: one live socket stays.
    let sockets = 0;
    context.on('page', (opened) =>
      opened.on('websocket', (socket) => {
        if (!socket.url().includes(sheetId)) return;
        sockets += 1;
        socket.on('close', () => (sockets -= 1));
      }),
    );
    const page = await openSheet(rig, context, token, sheetId, { search: '?first=true' });
    await poll(() => focused(page)).toBe('title');
    await page.keyboard.type('Trip');
    await page.keyboard.press('Enter');
    expect(await focused(page)).toBe('editor');
    await page.keyboard.type('rent 1200 EUR\nfood 300 EUR\nsum in CAD');
    await poll(() => answers(page)).toHaveLength(3);
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('ArrowUp');
    expect(await focused(page)).toBe('title');
    expect(await title(page).inputValue()).toBe('Trip');
    await page.keyboard.press('ArrowDown');
    expect(await focused(page)).toBe('editor');
    expect(await lines(page)).toEqual(['rent 1200 EUR', 'food 300 EUR', 'sum in CAD']);
    expect(sockets).toBe(1);
    await context.close();
  });

  it('rename: the title selected once, the flag gone from the address without a new entry', async () => {
    const { token } = await rig.signedInUser();
    const sheetId = await serverSheet(rig, token, { title: 'Groceries' });
    const context = await rig.newContext();
    const plain = await openSheet(rig, context, token, sheetId);
    const entries = await plain.evaluate(() => history.length);
    await plain.close();
    const page = await openSheet(rig, context, token, sheetId, { search: '?rename=true' });
    await poll(() => hash(page)).toBe(`#/sheets/${sheetId}`);
    await poll(() => selection(page)).toEqual([0, 9]);
    expect(await focused(page)).toBe('title');
    // As many entries as the page opened without the flag has.
    expect(await page.evaluate(() => history.length)).toBe(entries);
    await page.keyboard.press('End');
    await page.keyboard.type('!');
    // Nothing selects it again.
    await page.waitForTimeout(300);
    expect(await selection(page)).toEqual([10, 10]);
    await context.close();
  });

  it('holds 200 units: typing at the end changes nothing, inside it pushes the last one out', async () => {
    const { token } = await rig.signedInUser();
    const sheetId = await serverSheet(rig, token);
    const context = await rig.newContext();
    const page = await openSheet(rig, context, token, sheetId);
    const long = 'a'.repeat(199) + 'b';
    await title(page).fill(long);
    await title(page).press('End');
    await page.keyboard.type('c');
    expect(await title(page).inputValue()).toBe(long);
    expect(await selection(page)).toEqual([200, 200]);
    await title(page).press('Home');
    await page.keyboard.type('z');
    expect(await title(page).inputValue()).toBe('z' + 'a'.repeat(199));
    expect(await selection(page)).toEqual([1, 1]);
    await context.close();
  });
});

describe('two people', () => {
  it('see each other’s lines and answers; a remote title edit keeps the caret; the list follows', async () => {
    const owner = await rig.signedInUser({ name: 'Olive Owner' });
    const member = await rig.signedInUser({ name: 'Max Member' });
    const sheetId = await serverSheet(rig, owner.token, { title: 'Trip' });
    await share(rig, sheetId, owner.token, member.token);
    const [oc, mc] = [await rig.newContext(), await rig.newContext()];
    const ownerPage = await openSheet(rig, oc, owner.token, sheetId);
    const memberPage = await openSheet(rig, mc, member.token, sheetId);
    await poll(() => title(ownerPage).inputValue()).toBe('Trip');

    await typeAtEnd(memberPage, 'rent 1200 CAD');
    await poll(() => lines(ownerPage)).toEqual(['rent 1200 CAD']);
    await poll(() => answers(ownerPage)).toEqual(['1,200.00 CAD']);
    await typeAtEnd(ownerPage, '\nfood 300 CAD\nsum');
    await poll(() => answers(memberPage)).toEqual(['1,200.00 CAD', '300.00 CAD', '1,500.00 CAD']);
    await poll(() => memberPage.getByRole('group', { name: 'Olive Owner here' }).count()).toBe(1);

    // The owner types in the title; the member puts a word before it meanwhile.
    await title(ownerPage).click();
    await title(ownerPage).press('End');
    await rig.control.clearRequests();
    await title(memberPage).click();
    await title(memberPage).press('Home');
    await memberPage.keyboard.type('Ski ');
    await poll(() => title(ownerPage).inputValue()).toBe('Ski Trip');
    expect(await selection(ownerPage)).toEqual([8, 8]);
    await ownerPage.keyboard.type(' 2027');
    await poll(() => title(memberPage).inputValue()).toBe('Ski Trip 2027');
    // The owner's sidebar and header follow the document with no request for the list.
    await poll(() => ownerPage.locator('header').first().innerText()).toContain('Ski Trip 2027');
    await expect
      .poll(() => ownerPage.getByRole('complementary', { name: 'Sheets' }).getByText('Ski Trip 2027').count())
      .toBeGreaterThan(0);
    expect((await rig.control.requests()).filter((r) => r.method === 'GET' && r.path === '/sheets')).toEqual([]);
    await oc.close();
    await mc.close();
  });

  it('six people here: five avatars, all six named', async () => {
    const { token } = await rig.signedInUser();
    const sheetId = await serverSheet(rig, token);
    const names = ['Ann', 'Bob', 'Cy', 'Di', 'Ed', 'Flo'];
    for (const [n, name] of names.entries()) {
      const other = await rig.signedInUser({ name });
      await share(rig, sheetId, token, other.token);
      peer(sheetId, other.token, { id: other.user.id, name, username: `p${n}` });
    }
    const context = await rig.newContext();
    const page = await openSheet(rig, context, token, sheetId);
    const group = page.getByRole('group', { name: 'Ann, Bob, Cy, Di, Ed, Flo here' });
    await group.waitFor();
    expect(await group.locator('[data-slot="avatar"]').count()).toBe(5);
    await context.close();
  });
});

describe('the options', () => {
  it('currency, number format and rates change the answers in the same editor; undo still undoes', async () => {
    const { token } = await rig.signedInUser();
    const sheetId = await serverSheet(rig, token);
    const context = await rig.newContext();
    const page = await openSheet(rig, context, token, sheetId);
    await typeAtEnd(page, '1200 EUR');
    await page.waitForTimeout(600);
    await page.keyboard.type('\n$ 10 + 5');
    await poll(() => answers(page)).toEqual(['1,200.00 EUR', '15.00 CAD']);
    await page.evaluate(() => ((document.querySelector('.cm-editor') as any).__mark = 'same'));

    await page.getByRole('button', { name: 'Sheet currency' }).click();
    await page.getByPlaceholder('Search currencies').fill('GBP');
    await page.getByRole('option', { name: /GBP/ }).click();
    await poll(() => answers(page)).toEqual(['1,200.00 EUR', '15.00 GBP']);

    await rig.modules(page, { cache: '/sync/cache.ts', changes: '/sync/changes.ts' });
    await page.evaluate(() =>
      (window as any).__modules.changes.runChange((window as any).__modules.changes.preferencesMutation, {
        numberFormat: '1.234,56',
      }),
    );
    await poll(() => answers(page)).toEqual(['1.200,00 EUR', '15,00 GBP']);

    await page.getByRole('button', { name: 'Exchange rates' }).click();
    await page.getByRole('menuitem', { name: 'Add a custom rate…' }).click();
    await page.getByRole('dialog').getByRole('textbox', { name: 'Rate' }).fill('2');
    await page.getByRole('dialog').getByRole('button', { name: 'Save' }).click();
    await page.locator('section[aria-label="Sheet"] .cm-content').click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type('\n10 USD in GBP');
    await poll(() => answers(page)).toEqual(['1.200,00 EUR', '15,00 GBP', '20,00 GBP']);
    expect(await page.evaluate(() => (document.querySelector('.cm-editor') as any).__mark)).toBe('same');

    await page.keyboard.press('Control+z');
    await poll(() => lines(page)).toEqual(['1200 EUR', '$ 10 + 5']);
    await page.keyboard.press('Control+z');
    await poll(() => lines(page)).toEqual(['1200 EUR']);
    await context.close();
  });

  it('an owner’s document without a currency takes the list’s; a member’s does not; the list follows', async () => {
    const owner = await rig.signedInUser();
    const member = await rig.signedInUser();
    const sheetId = await serverSheet(rig, owner.token);
    await share(rig, sheetId, owner.token, member.token);
    const watcher = peer(sheetId, owner.token);
    await watcher.synced;
    /** The user's list as the server gives it, but saying EUR for the sheet. */
    const listSayingEur = async (token: string) => {
      const answer = await rig.call(token, 'GET', '/sheets');
      for (const item of answer.sheets) if (item.id === sheetId) item.currency = 'EUR';
      await rig.control.clearFaults();
      await rig.control.fault({ method: 'GET', path: '/sheets', status: 200, json: answer });
    };
    await listSayingEur(member.token);
    const mc = await rig.newContext();
    const memberPage = await openSheet(rig, mc, member.token, sheetId);
    await typeAtEnd(memberPage, '$ 5');
    await poll(() => readBody(watcher.doc)).toBe('$ 5');
    expect(readCurrency(watcher.doc)).toBeNull();
    expect(await answers(memberPage)).toEqual(['5.00 EUR']);
    await mc.close();

    await listSayingEur(owner.token);
    const oc = await rig.newContext();
    const ownerPage = await openSheet(rig, oc, owner.token, sheetId);
    await poll(() => readCurrency(watcher.doc)).toBe('EUR');
    // Currency and rates the document gets reach the cached list.
    sheetMeta(watcher.doc).set('currency', 'JPY');
    watcher.doc.getMap('rates').set('USD/JPY', 150);
    await rig.modules(ownerPage, { cache: '/sync/cache.ts' });
    const listed = () =>
      ownerPage.evaluate((id) => {
        const list = (window as any).__modules.cache.queryClient.getQueryData(['sheets']) as any[];
        const item = list.find((sheet) => sheet.id === id);
        return [item.currency, item.rates];
      }, sheetId);
    await poll(listed).toEqual(['JPY', { 'USD/JPY': 150 }]);
    await oc.close();
  });
});

describe('roles and refusals', () => {
  it('the live role over the list’s makes the sheet read-only; a refused edit says so', async () => {
    const owner = await rig.signedInUser();
    const member = await rig.signedInUser();
    const sheetId = await serverSheet(rig, owner.token);
    await share(rig, sheetId, owner.token, member.token);
    const context = await rig.newContext();
    const page = await openSheet(rig, context, member.token, sheetId);
    const setRole = (role: string) =>
      rig.call(owner.token, 'PATCH', `/sheets/${sheetId}/members/${member.user.id}`, { role });
    expect(await readOnlyEditor(page)).toBe('true');
    // The list still says "editor"; the room announces "viewer".
    await setRole('viewer');
    await poll(() => readOnlyEditor(page)).toBe('false');
    expect(await title(page).getAttribute('readonly')).toBe('');
    expect(await page.getByRole('button', { name: 'Tag', exact: true }).count()).toBe(0);
    await setRole('editor');
    await poll(() => readOnlyEditor(page)).toBe('true');

    // While the room tells this page nothing, the change of role does not reach it.
    const silent = (on: boolean) => liveControl(rig, 'silent', { sheetId, userId: member.user.id, silent: on });
    await silent(true);
    await setRole('viewer');
    await silent(false);
    await typeAtEnd(page, 'mine');
    await poll(() => toasts(page)).toContain('You can view this sheet but not edit it.');
    await context.close();
  });
});

describe('the line limit', () => {
  it('two people adding lines at once to 9,999: the later one hears of the limit and goes on editing', async () => {
    const { token, user } = await rig.signedInUser();
    const sheetId = await serverSheet(rig, token);
    const other = peer(sheetId, token);
    await other.synced;
    const text = Array.from({ length: 9_999 }, (_, i) => `${i}`).join('\n');
    sheetBody(other.doc).insert(0, text);
    const context = await rig.newContext();
    const page = await openSheet(rig, context, token, sheetId);
    await poll(() => page.locator('.cm-content').getAttribute('aria-placeholder')).toBeTruthy();
    await rig.modules(page, { registry: '/sync/background/registry.ts' });
    const pageText = () =>
      page.evaluate((id) => (window as any).__modules.registry.openDoc(id)?.getText('body').toString(), sheetId);
    await poll(pageText, { timeout: 10_000 }).toBe(text);
    // This page hears nothing while the other adds its line.
    const silent = (on: boolean) => liveControl(rig, 'silent', { sheetId, userId: user.id, silent: on });
    await silent(true);
    sheetBody(other.doc).insert(0, 'other\n');
    await page.waitForTimeout(300);
    await silent(false);
    await page.locator('section[aria-label="Sheet"] .cm-content').click();
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('Enter');
    await poll(() => toasts(page), { timeout: 10_000 }).toContain('A sheet holds 10,000 lines at most.');
    // The page starts over on the server's text, in an editor that edits it.
    await poll(pageText, { timeout: 10_000 }).toBe(`other\n${text}`);
    await page.locator('section[aria-label="Sheet"] .cm-content').click();
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('a');
    await poll(() => readBody(other.doc).slice(0, 7)).toBe('aother\n');
    await context.close();
  });
});

describe('offline', () => {
  it('says so with the device word while the socket is gone; the offline edits reach the other person', async () => {
    const owner = await rig.signedInUser();
    const sheetId = await serverSheet(rig, owner.token);
    const other = peer(sheetId, owner.token);
    const context = await rig.newContext();
    const page = await openSheet(rig, context, owner.token, sheetId);
    await typeAtEnd(page, 'rent 10');
    await poll(() => readBody(other.doc)).toBe('rent 10');
    await liveControl(rig, 'refuse', { status: 503, count: 2 });
    await liveControl(rig, 'drop', { sheetId, userId: owner.user.id });
    const offline = page.getByText('Offline', { exact: true });
    await offline.waitFor();
    await page.keyboard.type('0');
    await offline.hover();
    await page
      .getByRole('tooltip')
      .filter({ hasText: 'Edits are saved on this test rig and sent when it’s back' })
      .waitFor({ timeout: 5000 });
    expect(readBody(other.doc)).toBe('rent 10');
    await offline.waitFor({ state: 'detached', timeout: 20_000 });
    await poll(() => readBody(other.doc)).toBe('rent 100');
    await context.close();
  });
});

describe('losing the sheet', () => {
  const localDatabases = (page: Page) =>
    page.evaluate(async () => (await indexedDB.databases()).map((database) => database.name));

  it('moved to the Trash by its owner: the toast, the list, and the local copy gone', async () => {
    const owner = await rig.signedInUser();
    const member = await rig.signedInUser();
    const sheetId = await serverSheet(rig, owner.token);
    await share(rig, sheetId, owner.token, member.token);
    const context = await rig.newContext();
    const page = await openSheet(rig, context, member.token, sheetId);
    await typeAtEnd(page, 'kept here');
    await poll(() => localDatabases(page)).toContain(`vorlin-sheet-${sheetId}`);
    await rig.call(owner.token, 'POST', `/sheets/${sheetId}/trash`);
    await poll(() => toasts(page)).toContain('This sheet was moved to the Trash.');
    await poll(() => hash(page)).toBe('#/sheets');
    await poll(() => localDatabases(page)).not.toContain(`vorlin-sheet-${sheetId}`);
    await context.close();
  });

  it('removed by the owner: its toast and the list fetched again; 4401 signs out on this device', async () => {
    const owner = await rig.signedInUser();
    const member = await rig.signedInUser();
    const sheetId = await serverSheet(rig, owner.token);
    const second = await serverSheet(rig, owner.token);
    await share(rig, sheetId, owner.token, member.token);
    await share(rig, second, owner.token, member.token);
    const context = await rig.newContext();
    const page = await openSheet(rig, context, member.token, sheetId);
    await rig.control.clearRequests();
    await rig.call(owner.token, 'DELETE', `/sheets/${sheetId}/members/${member.user.id}`);
    await poll(() => toasts(page)).toContain('You were removed from this sheet.');
    await poll(() => hash(page)).toBe('#/sheets');
    await poll(async () => (await rig.control.requests('/sheets')).length).toBeGreaterThan(0);

    await page.evaluate((id) => (location.hash = `#/sheets/${id}`), second);
    await page.locator('section[aria-label="Sheet"] .cm-content').waitFor();
    await rig.control.clearRequests();
    // Once the page's socket is there, the server closes it as for a lost sign-in.
    await poll(async () => {
      return ((await liveControl(rig, 'close', { sheetId: second, code: 4401 })) as { closed: number }).closed;
    }).toBeGreaterThan(0);
    await poll(() => hash(page)).toBe('#/welcome');
    expect(await page.evaluate(() => localStorage.getItem('test.token'))).toBeNull();
    // Signed out here without asking the server.
    expect((await rig.control.requests()).filter((r) => r.path.startsWith('/auth'))).toEqual([]);
    await context.close();
  });
});

describe('the route', () => {
  it('marks every sheet opened, a locked one too; unlocking shows the page, a lock-all the locked page', async () => {
    const { token } = await rig.signedInUser();
    const plain = await serverSheet(rig, token, { title: 'Plain' });
    const locked = await serverSheet(rig, token, { title: 'Secret' });
    await rig.call(token, 'PATCH', `/sheets/${locked}/me`, { locked: true });
    await rig.control.clearRequests();
    const context = await rig.newContext();
    const page = await openSheet(rig, context, token, plain);
    const marks = async () =>
      (await rig.control.requests())
        .filter((r) => r.method === 'PATCH' && /^\/sheets\/[^/]+\/me$/.test(r.path))
        .map((r) => [r.path.split('/')[2], r.body]);
    await poll(marks).toEqual([[plain, { opened: true }]]);

    await page.evaluate((id) => (location.hash = `#/sheets/${id}`), locked);
    await page.getByText('Secret is locked').waitFor();
    await poll(marks).toEqual([
      [plain, { opened: true }],
      [locked, { opened: true }],
    ]);
    expect(await page.locator('section[aria-label="Sheet"]').count()).toBe(0);
    await rig.modules(page, { unlocked: '/account/unlocked.ts' });
    await page.evaluate((id) => (window as any).__modules.unlocked.markUnlocked(id), locked);
    await page.locator('section[aria-label="Sheet"] .cm-content').waitFor();
    await page.evaluate(() => window.__platform?.fire.lockSignal());
    await page.getByText('Secret is locked').waitFor();

    // A clicked notification's sheet opens in the main window.
    await page.evaluate((id) => window.__platform?.fire.openSheet(id), plain);
    await poll(() => hash(page)).toBe(`#/sheets/${plain}`);
    await page.locator('section[aria-label="Sheet"] .cm-content').waitFor();
    // The old address leads to the sheet with its search values.
    await page.evaluate((id) => (location.hash = `#/sheet/${id}?first=true`), locked);
    await poll(() => hash(page)).toBe(`#/sheets/${locked}?first=true`);
    await context.close();
  });
});

describe('the page’s keys', () => {
  it('F2 selects the title; Ctrl+Backspace deletes a word in the editor and trashes the sheet outside it', async () => {
    const { token } = await rig.signedInUser();
    const sheetId = await serverSheet(rig, token, { title: 'Budget' });
    const context = await rig.newContext();
    const page = await openSheet(rig, context, token, sheetId);
    expect(await page.getByRole('button', { name: 'Tag', exact: true }).count()).toBe(1);
    await typeAtEnd(page, 'rent 500');
    expect(await page.getByRole('button', { name: 'Tag', exact: true }).count()).toBe(0);
    await poll(() => answers(page)).toEqual(['500']);
    await page.keyboard.press('F2');
    expect([await focused(page), await selection(page)]).toEqual(['title', [0, 6]]);
    await page.locator('section[aria-label="Sheet"] .cm-content').click();
    await page.keyboard.press('End');
    await page.keyboard.press('Control+Backspace');
    await poll(() => lines(page)).toEqual(['rent ']);
    expect(await hash(page)).toBe(`#/sheets/${sheetId}`);
    await page
      .locator('header')
      .first()
      .click({ position: { x: 300, y: 20 } });
    await page.keyboard.press('Control+Backspace');
    await poll(() => hash(page)).toBe('#/sheets');
    const trash = await rig.call(token, 'GET', '/trash');
    expect(JSON.stringify(trash)).toContain(sheetId);
    // One "activated" event however many answers came, in the outbox or already sent.
    const kept = JSON.parse(await page.evaluate(() => localStorage.getItem('vorlin.analytics.outbox') ?? '[]'));
    const sent = (await rig.control.requests('/i')).flatMap((r) => (r.body as any)?.events ?? []);
    const ids = new Set([...kept, ...sent].filter((e: any) => e.name === 'activated').map((e: any) => e.id));
    expect(ids.size).toBe(1);
    await context.close();
  });
});
