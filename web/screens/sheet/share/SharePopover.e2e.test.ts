// The Share popover in Chromium against the local server: what each role sees, role changes
// and removals answered by the server, copying and stopping links, and the downloads, the PDF
// through the real print-window protocol.
import type { BrowserContext, Page } from 'playwright-core';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { evaluateSheet } from '../../../engine/engine.ts';
import { loadEngineModule } from '../../../engine/module.ts';
import { baseOptions } from '../../../engine/testing/corpus.ts';
import { appRigForFile } from '../../../testing/appRigForFile.ts';
import { sheetToMarkdown, sheetToText } from '../../exports.ts';
import { nodePeer, openSheet, serverSheet, share, typeAtEnd, answers, type NodePeer } from '../testing/sheetRig.ts';

const rig = appRigForFile();
const peers: NodePeer[] = [];
const contexts: BrowserContext[] = [];
beforeAll(async () => {
  await loadEngineModule();
});
beforeEach(async () => {
  for (const peer of peers.splice(0)) peer.stop();
  for (const context of contexts.splice(0)) await context.close();
});

const poll = <T>(check: () => T | Promise<T>) => expect.poll(check, { timeout: 10_000, interval: 50 });
const toasts = (page: Page) =>
  page
    .locator('[data-sonner-toast]')
    .evaluateAll((all) => all.map((toast) => (toast as HTMLElement).innerText.replace(/\s+/g, ' ').trim()));
const popover = (page: Page) => page.locator('[data-slot="popover-content"]');
const rows = (page: Page) =>
  popover(page)
    .locator('[data-slot="member-row"]')
    .evaluateAll((all) =>
      all.map((row) => {
        // The avatar's initial is no part of what the row says.
        const parts = [...row.children].filter((part) => part.getAttribute('data-slot') !== 'avatar');
        return parts.map((part) => (part.textContent ?? '').replace(/\s+/g, ' ').trim()).join(' | ');
      }),
    );
const requests = async (method: string, path: string) =>
  (await rig.control.requests()).filter((request) => request.method === method && request.path === path);

async function newContext(): Promise<BrowserContext> {
  const context = await rig.newContext();
  contexts.push(context);
  return context;
}

async function openShare(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'Share', exact: true }).click();
  await popover(page).waitFor();
}

/** An owner's sheet with an editor and a viewer, each joined through a link of their role. */
async function sharedSheet() {
  const owner = await rig.signedInUser({ name: 'Olive Owner' });
  const editor = await rig.signedInUser({ name: 'Max Member' });
  const viewer = await rig.signedInUser({ name: 'Vera Viewer' });
  const sheetId = await serverSheet(rig, owner.token, { title: 'Trip' });
  await share(rig, sheetId, owner.token, editor.token, 'editor');
  await share(rig, sheetId, owner.token, viewer.token, 'viewer');
  return { owner, editor, viewer, sheetId };
}

describe('what each role sees', () => {
  it('owner: role menus for the others, "Owner" for itself, the link box and Stop sharing; the present and me marked', async () => {
    const { owner, editor, sheetId } = await sharedSheet();
    const here = nodePeer(rig, sheetId, editor.token, { id: editor.user.id, name: 'Max Member' });
    peers.push(here);
    const page = await openSheet(rig, await newContext(), owner.token, sheetId);
    await poll(() => page.getByRole('group', { name: 'Max Member here' }).count()).toBe(1);
    await openShare(page);
    await expect(popover(page).getByRole('heading').innerText()).resolves.toBe('Share “Trip”');
    await poll(() => rows(page)).toEqual([
      'Olive Owner (you) | Owner',
      'Max Member · here now | Can edit',
      'Vera Viewer | Can view',
    ]);
    expect(
      await popover(page)
        .getByRole('button', { name: /: Can (edit|view)$/ })
        .count(),
    ).toBe(2);
    await popover(page).getByText('Anyone with the link').waitFor();
    expect(await popover(page).getByRole('button', { name: 'Copy link' }).count()).toBe(1);
    expect(await popover(page).getByRole('button', { name: 'Stop sharing' }).count()).toBe(1);
  });

  it('editor: the link box without role menus or Stop sharing; its own row first', async () => {
    const { editor, sheetId } = await sharedSheet();
    const page = await openSheet(rig, await newContext(), editor.token, sheetId);
    await openShare(page);
    await popover(page).getByText('Anyone with the link').waitFor();
    expect(await rows(page)).toEqual(['Max Member (you) | Can edit', 'Olive Owner | Owner', 'Vera Viewer | Can view']);
    expect(
      await popover(page)
        .getByRole('button', { name: /: Can (edit|view)$/ })
        .count(),
    ).toBe(0);
    expect(await popover(page).getByRole('button', { name: 'Stop sharing' }).count()).toBe(0);
  });

  it('viewer: members and roles as text, no link box, no Stop sharing, and no links fetched', async () => {
    const { viewer, sheetId } = await sharedSheet();
    const page = await openSheet(rig, await newContext(), viewer.token, sheetId);
    await openShare(page);
    await poll(() => rows(page)).toEqual([
      'Vera Viewer (you) | Can view',
      'Olive Owner | Owner',
      'Max Member | Can edit',
    ]);
    await page.waitForTimeout(300);
    expect(
      await popover(page)
        .getByText(/Anyone with the link|Only people in this sheet/)
        .count(),
    ).toBe(0);
    expect(await popover(page).getByRole('button', { name: 'Stop sharing' }).count()).toBe(0);
    expect(
      await popover(page)
        .getByRole('button', { name: /: Can / })
        .count(),
    ).toBe(0);
    expect(await requests('GET', `/sheets/${sheetId}/links`)).toEqual([]);
  });
});

describe('members', () => {
  it('a role change waits for the answer, then the list is fetched again', async () => {
    const { owner, editor, sheetId } = await sharedSheet();
    const page = await openSheet(rig, await newContext(), owner.token, sheetId);
    await openShare(page);
    const path = `/sheets/${sheetId}/members/${editor.user.id}`;
    await rig.control.fault({ method: 'PATCH', path, delayMs: 800, times: 1 });
    await rig.control.clearRequests();
    await popover(page).getByRole('button', { name: 'Max Member: Can edit' }).click();
    await page.getByRole('menuitem', { name: 'Can view' }).click();
    // No dialog, and the row stays as it was until the server answers.
    expect(await page.getByRole('alertdialog').count()).toBe(0);
    await poll(async () => (await requests('PATCH', path)).length).toBe(1);
    expect((await rows(page))[1]).toBe('Max Member | Can edit');
    await poll(async () => (await requests('GET', '/sheets')).length).toBeGreaterThan(0);
    await poll(async () => (await rows(page))[1]).toBe('Max Member | Can view');
    expect((await requests('PATCH', path))[0]?.body).toEqual({ role: 'viewer' });
  });

  it('a removal without confirmation; a refusal shows the error toast and changes nothing', async () => {
    const { owner, viewer, sheetId } = await sharedSheet();
    const page = await openSheet(rig, await newContext(), owner.token, sheetId);
    await openShare(page);
    const path = `/sheets/${sheetId}/members/${viewer.user.id}`;
    await rig.control.fault({ method: 'DELETE', path, status: 403, json: { error: { code: 'forbidden' } }, times: 1 });
    await popover(page).getByRole('button', { name: 'Vera Viewer: Can view' }).click();
    await page.getByRole('menuitem', { name: 'Remove from sheet' }).click();
    await poll(async () => (await page.locator('[data-sonner-toast][data-type="error"]').count()) > 0).toBe(true);
    expect(await rows(page)).toHaveLength(3);

    await rig.control.clearRequests();
    await popover(page).getByRole('button', { name: 'Vera Viewer: Can view' }).click();
    await page.getByRole('menuitem', { name: 'Remove from sheet' }).click();
    expect(await page.getByRole('alertdialog').count()).toBe(0);
    await poll(() => rows(page)).toEqual(['Olive Owner (you) | Owner', 'Max Member | Can edit']);
    expect(await requests('DELETE', path)).toHaveLength(1);
    expect((await requests('GET', '/sheets')).length).toBeGreaterThan(0);
  });
});

describe('links', () => {
  it('Copy link on a sheet with only a viewer link makes an editor link, copies it, then reuses it', async () => {
    const { token } = await rig.signedInUser({ name: 'Olive Owner' });
    const sheetId = await serverSheet(rig, token, { title: 'Trip' });
    await rig.call(token, 'POST', `/sheets/${sheetId}/links`, { role: 'viewer' });
    const page = await openSheet(rig, await newContext(), token, sheetId);
    await rig.modules(page, { cache: '/sync/cache.ts' });
    await openShare(page);
    await rig.control.clearRequests();
    await popover(page).getByRole('button', { name: 'Copy link' }).click();
    await poll(async () => (await rig.platformLog(page, 'copyText')).length).toBe(1);
    const made = await requests('POST', `/sheets/${sheetId}/links`);
    expect(made.map((request) => request.body)).toEqual([{ role: 'editor' }]);
    const links = (await rig.call(token, 'GET', `/sheets/${sheetId}/links`)) as { role: string; url: string }[];
    const editorLink = links.find((link) => link.role === 'editor')!;
    expect((await rig.platformLog(page, 'copyText'))[0]?.args).toEqual([editorLink.url]);
    await poll(() => toasts(page)).toContain('Link copied Anyone with it can edit after signing in.');

    // The list fetched again holds the new link, which the second copy takes.
    await poll(() =>
      page.evaluate((id) => (window as any).__modules.cache.queryClient.getQueryData(['links', id])?.length, sheetId),
    ).toBe(2);
    await popover(page).getByRole('button', { name: 'Copy link' }).click();
    await poll(async () => (await rig.platformLog(page, 'copyText')).length).toBe(2);
    expect((await rig.platformLog(page, 'copyText'))[1]?.args).toEqual([editorLink.url]);
    expect(await requests('POST', `/sheets/${sheetId}/links`)).toHaveLength(1);
  });

  it('Stop sharing two links, the second refused: the first is off, one error toast, the list not fetched again', async () => {
    const { token } = await rig.signedInUser({ name: 'Olive Owner' });
    const sheetId = await serverSheet(rig, token, { title: 'Trip' });
    await rig.call(token, 'POST', `/sheets/${sheetId}/links`, { role: 'editor' });
    await rig.call(token, 'POST', `/sheets/${sheetId}/links`, { role: 'viewer' });
    const page = await openSheet(rig, await newContext(), token, sheetId);
    await rig.modules(page, { cache: '/sync/cache.ts' });
    await openShare(page);
    await popover(page).getByText('Anyone with the link').waitFor();
    const listed = () =>
      page.evaluate(
        (id) => (window as any).__modules.cache.queryClient.getQueryData(['links', id]) as { token: string }[],
        sheetId,
      );
    const [first, second] = await listed();
    await rig.control.fault({ method: 'DELETE', path: `/sheets/${sheetId}/links/${second!.token}`, status: 500 });
    await rig.control.clearRequests();

    await popover(page).getByRole('button', { name: 'Stop sharing' }).click();
    const confirm = page.getByRole('dialog', { name: 'Stop sharing?' });
    await confirm.getByText('The link stops working. People already in the sheet stay;', { exact: false }).waitFor();
    await confirm.getByRole('button', { name: 'Stop sharing' }).click();
    await poll(async () => page.locator('[data-sonner-toast][data-type="error"]').count()).toBe(1);
    const stops = await requests('DELETE', `/sheets/${sheetId}/links/${first!.token}`);
    expect(stops).toHaveLength(1);
    await page.waitForTimeout(300);
    expect(await requests('GET', `/sheets/${sheetId}/links`)).toEqual([]);
    expect(await listed()).toHaveLength(2);
    const left = (await rig.call(token, 'GET', `/sheets/${sheetId}/links`)) as { token: string }[];
    expect(left.map((link) => link.token)).toEqual([second!.token]);
    expect(await toasts(page)).not.toContain('Sharing stopped The link is off. People already in the sheet stay.');
  });
});

describe('downloads', () => {
  const text = 'rent = 1200\nrent × 2\n\nfood 300 #trip';

  async function sheetWithText(options: { clock?: boolean; printWindows?: boolean } = {}) {
    const { token } = await rig.signedInUser({ name: 'Olive Owner' });
    const sheetId = await serverSheet(rig, token, { title: 'Trip' });
    const context = await newContext();
    const page = await openSheet(rig, context, token, sheetId, {
      flags: { printWindows: options.printWindows },
      clock: options.clock,
    });
    await typeAtEnd(page, text);
    await poll(() => answers(page)).toHaveLength(3);
    return { page, context, sheetId };
  }

  async function download(page: Page, label: 'Markdown' | 'PDF') {
    await openShare(page);
    await popover(page)
      .getByRole('button', { name: `Download ${label}` })
      .click();
  }

  it('a cancelled dialog shows nothing; Markdown saves the sheet, and "Open" opens the file', async () => {
    const { page } = await sheetWithText();
    await rig.answer(page, 'files.pick', { value: null });
    await download(page, 'Markdown');
    await poll(async () => (await rig.platformLog(page, 'files.pick')).length).toBe(1);
    expect((await rig.platformLog(page, 'files.pick'))[0]?.args).toEqual([
      'Trip.md',
      { name: 'Markdown', extension: 'md' },
    ]);
    await page.waitForTimeout(300);
    expect(await toasts(page)).toEqual([]);

    await rig.answer(page, 'files.pick', { value: '/home/olive/Trip.md' });
    await rig.answer(page, 'files.write', { value: undefined, delayMs: 600 });
    await download(page, 'Markdown');
    await poll(() => toasts(page)).toEqual(['Saving Markdown…']);
    await poll(() => toasts(page)).toEqual(['Saved as Markdown Open']);
    const [write] = await rig.platformLog(page, 'files.write');
    expect(write?.args).toEqual([
      '/home/olive/Trip.md',
      sheetToMarkdown('Trip', text, evaluateSheet(text, baseOptions)),
    ]);
    await page.locator('[data-sonner-toast]').getByRole('button', { name: 'Open' }).click();
    await poll(async () => (await rig.platformLog(page, 'files.open')).map((call) => call.args)).toEqual([
      ['/home/olive/Trip.md'],
    ]);
  });

  it('a refused write turns the loading toast into the failure, without a description for a bare text', async () => {
    const { page } = await sheetWithText();
    await rig.answer(page, 'files.pick', { value: '/root/Trip.md' });
    await rig.answer(page, 'files.write', { error: 'forbidden path: /root/Trip.md' });
    await download(page, 'Markdown');
    await poll(() => toasts(page)).toEqual(['Couldn’t save the Markdown file.']);
  });

  it('Copy as text: a failing clipboard shows the error and keeps the popover; then it copies and closes', async () => {
    const { page } = await sheetWithText();
    await rig.answer(page, 'copyText', { error: 'the clipboard is busy' });
    await openShare(page);
    await popover(page)
      .getByRole('button', { name: /^Copy as text/ })
      .click();
    await poll(async () => page.locator('[data-sonner-toast][data-type="error"]').count()).toBe(1);
    expect(await popover(page).isVisible()).toBe(true);
    await popover(page)
      .getByRole('button', { name: /^Copy as text/ })
      .click();
    await poll(() => toasts(page)).toContain('Copied as text');
    await poll(() => popover(page).count()).toBe(0);
    const copies = await rig.platformLog(page, 'copyText');
    expect(copies[1]?.args).toEqual([sheetToText('Trip', text, evaluateSheet(text, baseOptions))]);
  });

  it('PDF: the print page draws the job, the host step saves it, and nothing is left behind', async () => {
    const { page, context } = await sheetWithText({ printWindows: true });
    await rig.answer(page, 'files.pick', { value: '/home/olive/Trip.pdf' });
    await download(page, 'PDF');
    await poll(() => toasts(page)).toEqual(['Saved as PDF Open']);
    const [step] = await rig.platformLog(page, 'save_pdf');
    expect(step?.args).toEqual([{ label: expect.stringMatching(/^pdf-[0-9a-z]+$/), path: '/home/olive/Trip.pdf' }]);
    expect(
      await page.evaluate(() => Object.keys(localStorage).filter((key) => key.startsWith('vorlin.print.'))),
    ).toEqual([]);
    await poll(() => context.pages().length).toBe(1);
  });

  it('PDF: a print page that never signals fails after 15 s, with no job and no window left', async () => {
    const { page, context } = await sheetWithText({ printWindows: true, clock: true });
    // The print window's page never draws.
    await context.route(/\/testing\/app\.html\?main=0/, (route) =>
      route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>print</title>' }),
    );
    await rig.answer(page, 'files.pick', { value: '/home/olive/Trip.pdf' });
    const popup = context.waitForEvent('page');
    await download(page, 'PDF');
    await popup;
    await poll(() => toasts(page)).toEqual(['Saving PDF…']);
    expect(
      await page.evaluate(() => Object.keys(localStorage).filter((key) => key.startsWith('vorlin.print.'))),
    ).toHaveLength(1);
    await page.clock.runFor(14_000);
    expect(await toasts(page)).toEqual(['Saving PDF…']);
    await page.clock.runFor(1_500);
    await poll(() => toasts(page)).toEqual(['Couldn’t save the PDF. The PDF page didn’t open.']);
    expect(await rig.platformLog(page, 'save_pdf')).toEqual([]);
    expect(
      await page.evaluate(() => Object.keys(localStorage).filter((key) => key.startsWith('vorlin.print.'))),
    ).toEqual([]);
    await poll(() => context.pages().length).toBe(1);
  });
});
