// Version history in Chromium against the local server: versions saved from a live peer's
// edits, the list, the marked view, "Current version", restoring and copying, a viewer's
// actions, and a list or a version text that fails.
import type { BrowserContext, Page } from 'playwright-core';
import { beforeEach, describe, expect, it } from 'vitest';
import { readBody, writeTitle } from '../../../sync/doc/sheetDoc.ts';
import { appRigForFile } from '../../../testing/appRigForFile.ts';
import { lines, nodePeer, serverSheet, share, type NodePeer } from '../testing/sheetRig.ts';
import { keptText, noVersionsText } from './VersionHistoryPanel.tsx';

const rig = appRigForFile();
const peers: NodePeer[] = [];
const contexts: BrowserContext[] = [];
beforeEach(async () => {
  for (const peer of peers.splice(0)) peer.stop();
  for (const context of contexts.splice(0)) await context.close();
});

const poll = <T>(check: () => T | Promise<T>) => expect.poll(check, { timeout: 10_000, interval: 50 });
const toasts = (page: Page) =>
  page
    .locator('[data-sonner-toast]')
    .evaluateAll((all) => all.map((toast) => (toast as HTMLElement).innerText.replace(/\s+/g, ' ').trim()));
const panel = (page: Page) => page.getByRole('complementary', { name: 'Version history' });
const view = (page: Page) => page.getByRole('region', { name: 'Version' });
const sheet = (page: Page) => page.locator('section[aria-label="Sheet"]');
/** The shown version's lines: "+text", "-text" or "=text". */
const marked = (page: Page) =>
  view(page)
    .getByRole('listitem')
    .evaluateAll((all) =>
      all.map((line) => {
        const mark = { added: '+', removed: '-', same: '=' }[(line as HTMLElement).dataset.kind ?? ''] ?? '?';
        return mark + ((line.firstElementChild as HTMLElement).textContent ?? '');
      }),
    );
const listed = (token: string, sheetId: string) =>
  rig.call(token, 'GET', `/sheets/${sheetId}/versions`) as Promise<{
    versions: { id: string; reason: string; restoredFrom: string | null }[];
  }>;

/** Applies the peer's change and saves it on the server as a version at once: the version's id. */
async function saveEdit(sheetId: string, peer: NodePeer, change: () => void): Promise<string> {
  await peer.synced;
  change();
  let id: string | null = null;
  await poll(async () => (id = await rig.control.saveVersion(sheetId))).not.toBeNull();
  return id!;
}

function setBody(peer: NodePeer, text: string): void {
  const body = peer.doc.getText('body');
  peer.doc.transact(() => {
    body.delete(0, body.length);
    body.insert(0, text);
  });
}

/** An owner's sheet with two versions: "rent 1200 / food 300", then "rent 1250 / food 300 / taxi 40". */
async function sheetWithVersions() {
  const owner = await rig.signedInUser({ name: 'Olive Owner' });
  const sheetId = await serverSheet(rig, owner.token);
  const peer = nodePeer(rig, sheetId, owner.token);
  peers.push(peer);
  const first = await saveEdit(sheetId, peer, () => {
    writeTitle(peer.doc, 'Trip');
    setBody(peer, 'rent 1200\nfood 300');
  });
  const second = await saveEdit(sheetId, peer, () => setBody(peer, 'rent 1250\nfood 300\ntaxi 40'));
  return { owner, sheetId, peer, first, second };
}

async function openHistory(token: string, sheetId: string): Promise<Page> {
  const context = await rig.newContext();
  contexts.push(context);
  // The editor is made under the version shown in its place: the page is ready with its list.
  const page = await rig.openApp(context, { token, path: `/sheets/${sheetId}?panel=history` });
  await panel(page).waitFor();
  return page;
}

describe('the list and the view', () => {
  it('shows the newest version marked against the one before; the oldest is all added; Show changes off unmarks', async () => {
    const { owner, sheetId } = await sheetWithVersions();
    const page = await openHistory(owner.token, sheetId);
    expect(await page.locator('header').first().innerText()).toContain('Version history');
    await poll(() => marked(page)).toEqual(['-rent 1200', '+rent 1250', '=food 300', '+taxi 40']);
    expect(await view(page).getByText('Read only').count()).toBe(1);
    expect(await view(page).getByText('Added', { exact: true }).count()).toBe(1);
    expect(await view(page).getByRole('heading').innerText()).toBe('Trip');
    const entries = await panel(page).getByRole('button').allInnerTexts();
    expect(entries.map((entry) => entry.replace(/\s+/g, ' ').trim())).toEqual([
      expect.stringMatching(/Current version What everyone sees now$/),
      expect.stringMatching(/\d{1,2}:\d{2}\s?[AP]M Olive Owner edited 1 line, added 1$/),
      expect.stringMatching(/\d{1,2}:\d{2}\s?[AP]M Olive Owner created the sheet$/),
    ]);
    expect(await panel(page).getByText(keptText).count()).toBe(1);

    await panel(page)
      .getByRole('button', { name: /created the sheet/ })
      .click();
    await poll(() => marked(page)).toEqual(['+rent 1200', '+food 300']);

    await panel(page).getByRole('switch', { name: 'Show changes' }).click();
    await poll(() => marked(page)).toEqual(['=rent 1200', '=food 300']);
    expect(await view(page).getByText('Added', { exact: true }).count()).toBe(0);
    expect(await view(page).getByText('Removed', { exact: true }).count()).toBe(0);
  });

  it('"Current version" shows the live sheet dimmed, without pointer input', async () => {
    const { owner, sheetId } = await sheetWithVersions();
    const page = await openHistory(owner.token, sheetId);
    await view(page).waitFor();
    expect(await sheet(page).isVisible()).toBe(false);
    await panel(page)
      .getByRole('button', { name: /Current version/ })
      .click();
    await poll(() => view(page).count()).toBe(0);
    expect(await sheet(page).isVisible()).toBe(true);
    expect(
      await sheet(page).evaluate((section) => [
        getComputedStyle(section).opacity,
        getComputedStyle(section).pointerEvents,
      ]),
    ).toEqual(['0.6', 'none']);
  });
});

describe('the actions', () => {
  it('an owner’s restore: the toast, a "restore" version on the server, the mode closed', async () => {
    const { owner, sheetId, first, peer } = await sheetWithVersions();
    const page = await openHistory(owner.token, sheetId);
    await panel(page)
      .getByRole('button', { name: /created the sheet/ })
      .click();
    await poll(() => marked(page)).toEqual(['+rent 1200', '+food 300']);
    await page.getByRole('button', { name: 'Restore this version' }).click();
    await poll(() => toasts(page)).toContain(
      'Version restored Everyone in the sheet sees it now. The history keeps the one before.',
    );
    await poll(() => page.evaluate(() => location.hash)).toBe(`#/sheets/${sheetId}`);
    expect(await panel(page).count()).toBe(0);
    const [newest] = (await listed(owner.token, sheetId)).versions;
    expect(newest).toMatchObject({ reason: 'restore', restoredFrom: first });
    await poll(() => readBody(peer.doc)).toBe('rent 1200\nfood 300');
  });

  it('"Copy as new sheet" opens the new sheet with the version’s text', async () => {
    const { owner, sheetId } = await sheetWithVersions();
    const page = await openHistory(owner.token, sheetId);
    await view(page).waitFor();
    await page.getByRole('button', { name: 'Copy as new sheet' }).click();
    await poll(() => page.evaluate(() => location.hash)).toMatch(/^#\/sheets\/(?!.*panel)/);
    const copy = (await page.evaluate(() => location.hash)).slice('#/sheets/'.length);
    expect(copy).not.toBe(sheetId);
    await poll(() => lines(page)).toEqual(['rent 1250', 'food 300', 'taxi 40']);
  });

  it('a viewer sees only "Copy as new sheet"; "Close version history" leaves the mode', async () => {
    const { owner, sheetId } = await sheetWithVersions();
    const viewer = await rig.signedInUser({ name: 'Vera Viewer' });
    await share(rig, sheetId, owner.token, viewer.token, 'viewer');
    const page = await openHistory(viewer.token, sheetId);
    await view(page).waitFor();
    expect(await page.getByRole('button', { name: 'Copy as new sheet' }).count()).toBe(1);
    expect(await page.getByRole('button', { name: 'Restore this version' }).count()).toBe(0);
    await page.getByRole('button', { name: 'Close version history' }).click();
    await poll(() => panel(page).count()).toBe(0);
    expect(await sheet(page).isVisible()).toBe(true);
  });
});

describe('failures', () => {
  it('a failing list shows its sentence and the empty-list sentence; "Current version" stays', async () => {
    const { owner, sheetId } = await sheetWithVersions();
    await rig.control.fault({
      method: 'GET',
      path: `/sheets/${sheetId}/versions`,
      status: 429,
      json: { error: { code: 'rate_limited' } },
    });
    const page = await openHistory(owner.token, sheetId);
    await panel(page).getByText('Too many tries. Wait a while and try again.').waitFor();
    expect(await panel(page).getByText(noVersionsText).count()).toBe(1);
    expect(
      await panel(page)
        .getByRole('button', { name: /Current version/ })
        .count(),
    ).toBe(1);
    expect(await view(page).count()).toBe(0);
  });

  it('a version text that fails keeps the dimmed live sheet', async () => {
    const { owner, sheetId, second } = await sheetWithVersions();
    await rig.control.fault({ method: 'GET', path: `/sheets/${sheetId}/versions/${second}/text`, status: 404 });
    const page = await openHistory(owner.token, sheetId);
    await panel(page)
      .getByRole('button', { name: /edited 1 line/ })
      .waitFor();
    await page.waitForTimeout(500);
    expect(await view(page).count()).toBe(0);
    expect(await sheet(page).isVisible()).toBe(true);
    expect(await sheet(page).evaluate((section) => getComputedStyle(section).opacity)).toBe('0.6');
  });
});
