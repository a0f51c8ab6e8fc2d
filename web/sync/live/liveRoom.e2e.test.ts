// A sheet edited live from a real Chromium page and a Node peer, through the local server.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Page } from 'playwright-core';
import { testServer, type TestServer } from '../../../server/src/test-helpers.ts';
import { blankPath, startBrowserRig, type BrowserRig } from '../doc/testing/browser.ts';
import { newSheetDoc, readBody, sheetBody } from '../doc/sheetDoc.ts';
import { LiveRoom } from './liveRoom.ts';
import { nodeConnector } from './nodeConnector.ts';
import { newPresenceStore } from './presence.ts';

let rig: BrowserRig;
let t: TestServer;
beforeAll(async () => {
  rig = await startBrowserRig();
  t = await testServer();
});
afterAll(async () => {
  await rig?.stop();
  await t?.server.close();
});

const liveUrl = (sheetId: string) => `${t.server.apiBase.replace(/^http/, 'ws')}/sheets/${sheetId}/live`;

/** Opens the sheet in the page as the sheet page does: a session with presence and its live room. */
async function pageSession(page: Page, sheetId: string, token: string): Promise<void> {
  // A script text, not a function: the test's own module transform would rewrite its imports.
  const args = JSON.stringify({ sheetId, url: liveUrl(sheetId), token, apiBase: t.server.apiBase });
  await page.evaluate(`(async ({ sheetId, url, token, apiBase }) => {
    const { setPlatform } = await import('/platform/holder.ts');
    setPlatform({ apiBase });
    const { openSheetSession, presentPeople } = await import('/sync/sheetSession/sheetSession.ts');
    const { browserConnector } = await import('/sync/live/testing/browserConnector.ts');
    const docs = await import('/sync/doc/sheetDoc.ts');
    const statuses = [];
    const session = openSheetSession({
      sheetId,
      user: { id: 'u-page', name: 'Pia', username: 'pia', avatarColor: 2, avatarUrl: null },
      connect: browserConnector(url, () => token),
      onStatus: (status) => statuses.push(status),
    });
    Object.assign(window, { session, docs, statuses, presentPeople });
  })(${args})`);
}

const pageBody = (page: Page) =>
  page.evaluate(() => (window as any).docs.readBody((window as any).session.doc) as string);

describe('live editing from Chromium', () => {
  it('edits go both ways through the server, with presence and a reconnection; leaving removes the person', async () => {
    const owner = await t.user('pia@example.org', 'Pia');
    const ed = await t.user('ed@example.org', 'Ed');
    await t.call('POST', '/sheets', { body: { id: 'web1' }, token: owner.token });
    const link = (await t.call('POST', '/sheets/web1/links', { body: { role: 'editor' }, token: owner.token })).body;
    await t.call('POST', `/links/${link.token}/join`, { token: ed.token });

    const doc = newSheetDoc();
    const awareness = newPresenceStore(doc);
    awareness.setLocalState({
      user: {
        id: ed.user.id,
        name: 'Ed',
        username: null,
        avatarColor: 1,
        avatarUrl: null,
        color: '#c26a1e',
        colorLight: '#c26a1e33',
      },
    });
    let synced = false;
    const peer = new LiveRoom({
      doc,
      awareness,
      connect: nodeConnector(liveUrl('web1'), () => ed.token),
      onSynced: () => (synced = true),
    });
    try {
      await vi.waitFor(() => expect(synced).toBe(true));
      const page = await (await rig.browser.newContext()).newPage();
      await page.goto(rig.origin + blankPath);
      await pageSession(page, 'web1', owner.token);
      await vi.waitFor(
        async () => expect(await page.evaluate(() => (window as any).session.room?.status)).toBe('connected'),
        { timeout: 10_000 },
      );

      await page.evaluate(() =>
        (window as any).docs.sheetBody((window as any).session.doc).insert(0, 'rent 1200 EUR\n'),
      );
      await vi.waitFor(() => expect(readBody(doc)).toBe('rent 1200 EUR\n'));
      sheetBody(doc).insert(readBody(doc).length, 'food 300 EUR');
      await vi.waitFor(async () => expect(await pageBody(page)).toBe('rent 1200 EUR\nfood 300 EUR'));

      // Each side sees the other person.
      await vi.waitFor(async () =>
        expect(
          await page.evaluate(() =>
            (window as any).presentPeople((window as any).session.awareness).map((p: any) => p.name),
          ),
        ).toEqual(['Ed']),
      );
      const pageClient = await page.evaluate(() => (window as any).session.doc.clientID as number);
      await vi.waitFor(() => expect((awareness.getStates().get(pageClient) as any)?.user?.name).toBe('Pia'));

      // A dropped socket: the page edits while away, comes back by itself and sends the edit.
      await t.control('POST', '/__test/live/drop', { sheetId: 'web1', userId: owner.user.id });
      await vi.waitFor(async () =>
        expect(await page.evaluate(() => (window as any).session.room.status)).not.toBe('connected'),
      );
      await page.evaluate(() => (window as any).docs.sheetBody((window as any).session.doc).insert(0, '#home\n'));
      await vi.waitFor(() => expect(readBody(doc)).toBe('#home\nrent 1200 EUR\nfood 300 EUR'), { timeout: 5000 });
      expect(await page.evaluate(() => (window as any).statuses)).toEqual([
        'connected',
        'offline',
        'connecting',
        'connected',
      ]);

      // Leaving the sheet takes the person away at once, and the role came with the hello.
      expect(await page.evaluate(() => (window as any).session.room.role)).toBe('owner');
      await page.evaluate(() => (window as any).session.close());
      await vi.waitFor(() => expect(awareness.getStates().has(pageClient)).toBe(false));
      await page.context().close();
    } finally {
      peer.destroy();
    }
  });
});
