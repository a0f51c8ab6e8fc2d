// Browser tests of the sheet page over the app rig: users and their sheets on the local
// server, a page open at a sheet, and what the page shows of lines, answers and the header.
import type { BrowserContext, Page } from 'playwright-core';
import { newSheetDoc, type SheetDoc } from '../../../sync/doc/sheetDoc.ts';
import { LiveRoom } from '../../../sync/live/liveRoom.ts';
import { nodeConnector } from '../../../sync/live/nodeConnector.ts';
import { newPresenceStore, type PresenceStore } from '../../../sync/live/presence.ts';
import { setPresence } from '../../../sync/sheetSession/sheetSession.ts';
import type { AppRig, OpenAppOptions } from '../../../testing/rig.ts';

let sheets = 0;

/** A new sheet id, unlike any other of the run. */
export function newSheetId(): string {
  return `sheet-${++sheets}-${Date.now().toString(36)}`;
}

/** A sheet of the token's user on the server: its id. */
export async function serverSheet(
  rig: AppRig,
  token: string,
  fields: { title?: string; currency?: string } = {},
): Promise<string> {
  const id = newSheetId();
  await rig.call(token, 'POST', '/sheets', { id, ...fields });
  return id;
}

/** Makes the member a member of the owner's sheet through a share link of the role. */
export async function share(
  rig: AppRig,
  sheetId: string,
  owner: string,
  member: string,
  role: 'editor' | 'viewer' = 'editor',
) {
  const link = await rig.call(owner, 'POST', `/sheets/${sheetId}/links`, { role });
  await rig.call(member, 'POST', `/links/${link.token}/join`);
  return link as { token: string; url: string };
}

export interface SheetPageOptions extends Omit<OpenAppOptions, 'token' | 'path'> {
  search?: string;
}

/** The app signed in as the token's user, at the sheet's page, its editor drawn. */
export async function openSheet(
  rig: AppRig,
  context: BrowserContext,
  token: string,
  sheetId: string,
  options: SheetPageOptions = {},
): Promise<Page> {
  const { search, ...rest } = options;
  const page = await rig.openApp(context, { token, path: `/sheets/${sheetId}${search ?? ''}`, ...rest });
  await page.locator('section[aria-label="Sheet"] .cm-content').waitFor();
  return page;
}

/** The editor's lines as they show. */
export function lines(page: Page): Promise<string[]> {
  return page.locator('section[aria-label="Sheet"] .cm-line').evaluateAll((all) =>
    all.map((line) => {
      const copy = line.cloneNode(true) as HTMLElement;
      copy
        .querySelectorAll('.cm-vorlin-answer, .cm-vorlin-below, .cm-vorlin-remote-caret, .cm-widgetBuffer')
        .forEach((part) => part.remove());
      return (copy.textContent ?? '').replace(/\u200b/g, '');
    }),
  );
}

/** The answers beside the lines, in order. */
export function answers(page: Page): Promise<string[]> {
  return page
    .locator('section[aria-label="Sheet"] .cm-vorlin-answer')
    .evaluateAll((all) => all.map((answer) => (answer as HTMLElement).innerText.replace(/\s+/g, ' ').trim()));
}

/** What holds the focus: "title", "editor" or the element's tag. */
export function focused(page: Page): Promise<string> {
  return page.evaluate(() => {
    const active = document.activeElement;
    if (active?.getAttribute('aria-label') === 'Title') return 'title';
    if (active?.closest('.cm-editor')) return 'editor';
    return active?.tagName.toLowerCase() ?? 'none';
  });
}

/** Clicks at the end of the editor's last line. */
export async function typeAtEnd(page: Page, text: string): Promise<void> {
  await page.locator('section[aria-label="Sheet"] .cm-content').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type(text);
}

/** A live room of the test itself on the sheet: a person in the sheet without a page. */
export interface NodePeer {
  doc: SheetDoc;
  awareness: PresenceStore;
  room: LiveRoom;
  synced: Promise<void>;
  stop(): void;
}

export function nodePeer(
  rig: AppRig,
  sheetId: string,
  token: string,
  person?: { id: string; name: string; username?: string | null },
): NodePeer {
  const doc = newSheetDoc();
  const awareness = newPresenceStore(doc);
  if (person) setPresence(awareness, { username: null, avatarColor: 1, avatarUrl: null, ...person });
  else awareness.setLocalState(null);
  let markSynced = () => {};
  const synced = new Promise<void>((resolve) => (markSynced = resolve));
  const url = `${rig.server.apiBase.replace(/^http/, 'ws')}/sheets/${sheetId}/live`;
  const room = new LiveRoom({ doc, awareness, connect: nodeConnector(url, () => token), onSynced: () => markSynced() });
  return {
    doc,
    awareness,
    room,
    synced,
    stop: () => {
      room.destroy();
      awareness.destroy();
      doc.destroy();
    },
  };
}

/** One of the local server's live-socket controls ("silent", "drop", "refuse", "close"); gives its answer. */
export async function liveControl(rig: AppRig, control: string, body: Record<string, unknown>): Promise<any> {
  const answer = await fetch(`${rig.server.url}/__test/live/${control}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  return answer.json();
}
