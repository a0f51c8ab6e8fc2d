// Browser tests of the locked sheet page over the app rig: a user's locked sheet on the local
// server, the page drawn by the test-only probe, and what the page touched of that sheet.
import type { BrowserContext, Page } from 'playwright-core';
import { expect } from 'vitest';
import type { AppRig, ScriptedAnswer } from '../../../testing/rig.ts';

export const probeModule = '/account/locked/testing/lockedProbe.tsx';

/** Calls the local server's API as the user of the token. */
export async function apiCall(rig: AppRig, token: string, method: string, path: string, body?: unknown) {
  const res = await fetch(rig.server.apiBase + path, {
    method,
    headers: { authorization: `Bearer ${token}`, ...(body !== undefined && { 'content-type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${text}`);
  return text ? JSON.parse(text) : undefined;
}

let sheets = 0;

/** A new sheet of the user's, locked for them, optionally tagged; gives its id. */
export async function lockedSheet(rig: AppRig, token: string, options: { title?: string; tag?: string } = {}) {
  const id = `locked-sheet-${++sheets}-${Date.now().toString(36)}`;
  await apiCall(rig, token, 'POST', '/sheets', { id, title: options.title ?? 'Budget' });
  await apiCall(rig, token, 'PATCH', `/sheets/${id}/me`, { locked: true });
  if (options.tag) {
    const tag = await apiCall(rig, token, 'POST', '/tags', { name: options.tag });
    await apiCall(rig, token, 'PUT', `/sheets/${id}/tags`, { tagIds: [tag.id] });
  }
  return id;
}

export interface LockedPageOptions {
  token: string;
  sheetId: string;
  title?: string;
  /** The device unlock's availability check, scripted before the page asks. */
  canUnlock?: ScriptedAnswer;
  /** Opens the page in this context (a new one unless given). */
  context?: BrowserContext;
  clock?: { time: number };
  /** Runs in the signed-in page before the locked page is drawn. */
  before?: (page: Page) => Promise<void>;
}

export interface LockedPage {
  page: Page;
  /** What the page wrote to its console. */
  console: string[];
  /** Live sockets the page opened. */
  sockets: string[];
}

/** The app signed in as the token's user, with the locked page of the sheet drawn over it. */
export async function openLockedPage(rig: AppRig, options: LockedPageOptions): Promise<LockedPage> {
  const context = options.context ?? (await rig.newContext());
  const page = await rig.openApp(context, { token: options.token, path: '/sheets', clock: options.clock });
  const opened: LockedPage = { page, console: [], sockets: [] };
  page.on('console', (message) => opened.console.push(message.text()));
  page.on('websocket', (socket) => opened.sockets.push(socket.url()));
  await options.before?.(page);
  await mountLocked(rig, opened.page, options);
  return opened;
}

/** Draws the locked page (again) in a page of the app. */
export async function mountLocked(rig: AppRig, page: Page, options: LockedPageOptions): Promise<void> {
  if (options.canUnlock) await rig.answer(page, 'canUnlock', options.canUnlock);
  await rig.modules(page, { locked: probeModule });
  await page.evaluate(([sheetId, title]) => (window as any).__modules.locked.mountLockedPage({ sheetId, title }), [
    options.sheetId,
    options.title ?? 'Budget',
  ] as const);
  await page.locator('#locked-probe header').waitFor();
}

/** Whether this window has the sheet unlocked now. */
export const unlocked = (page: Page, sheetId: string) =>
  page.evaluate((id) => (window as any).__modules.locked.isUnlocked(id) as boolean, sheetId);

/** The locked page's text below its header. */
export const bodyText = (page: Page) =>
  page.evaluate(() => {
    const probe = document.querySelector('#locked-probe > div')!;
    return [...probe.children]
      .slice(1)
      .map((part) => (part as HTMLElement).innerText)
      .join('\n');
  });

/** A digit field by its exact input label ("PIN", "New PIN", "Code"). */
export const digits = (page: Page, label: string) => page.getByLabel(label, { exact: true });

/** Nothing of the sheet was opened: no live socket, no request naming it, no local database. */
export async function expectSheetUntouched(rig: AppRig, opened: LockedPage, sheetId: string): Promise<void> {
  expect(opened.sockets.filter((url) => url.includes(sheetId))).toEqual([]);
  const requests = await rig.control.requests();
  expect(requests.filter((r) => r.path.includes(sheetId)).map((r) => `${r.method} ${r.path}`)).toEqual([]);
  const databases = await opened.page.evaluate(async () => (await indexedDB.databases()).map((d) => d.name ?? ''));
  expect(databases.filter((name) => name.includes(sheetId))).toEqual([]);
}

/**
 * No code or PIN anywhere but in the fields: not in local or session storage, nor in the PIN
 * copy beyond its salt and hash (hexadecimal digits, not searched), nor the console. A secret
 * counts where it stands alone, not inside a longer run of digits (a time stamp).
 */
export async function expectNoSecrets(opened: LockedPage, secrets: string[]): Promise<void> {
  const stored = await opened.page.evaluate(async () => {
    const all = (storage: Storage) =>
      Array.from({ length: storage.length }, (_, i) => `${storage.key(i)}=${storage.getItem(storage.key(i)!)}`);
    return {
      storage: [...all(localStorage), ...all(sessionStorage)],
      copy: await window.__platform!.keychain.pinCopy(),
    };
  });
  const searched = [...stored.storage];
  if (stored.copy !== null) {
    const { salt: _salt, hash: _hash, ...rest } = JSON.parse(stored.copy) as Record<string, unknown>;
    searched.push(JSON.stringify(rest));
  }
  for (const secret of secrets) {
    const alone = new RegExp(`(^|[^0-9])${secret}([^0-9]|$)`);
    expect(searched.filter((entry) => alone.test(entry))).toEqual([]);
    expect(opened.console.filter((line) => alone.test(line))).toEqual([]);
  }
}
