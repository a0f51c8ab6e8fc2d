// The look in the real page over the test Platform, in Chromium: the system scheme followed,
// the tokens' style element first in the head, the window's theme set only in a "glass"
// window, and the body taking the chrome colour.
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { appRigForFile } from '../testing/appRigForFile.ts';

const rig = appRigForFile();
let token: string;
beforeAll(async () => {
  ({ token } = await rig.signedInUser());
});

const look = (page: Page) =>
  page.evaluate(() => ({
    dark: document.documentElement.classList.contains('dark'),
    scheme: document.documentElement.style.colorScheme,
    stored: localStorage.getItem('vorlin.look'),
    firstInHead: document.head.firstElementChild?.id,
    body: getComputedStyle(document.body).backgroundColor,
  }));

async function open(flags: { glass?: boolean }) {
  const context = await rig.newContext();
  // An address without a page: the start-up's look alone, no shell applying the user's.
  const page = await rig.openApp(context, { token, path: '/no-such-page', flags });
  await page.waitForFunction(() => document.getElementById('root')?.childElementCount);
  return page;
}

describe('the look in Chromium', () => {
  it('follows the system scheme without storing anything new; the body takes the chrome colour', async () => {
    const page = await open({});
    await page.emulateMedia({ colorScheme: 'light' });
    const light = await look(page);
    expect(light).toEqual({
      dark: false,
      scheme: 'light',
      stored: '{"appearance":"system","theme":null}',
      firstInHead: 'vorlin-tokens',
      body: 'rgb(242, 241, 236)',
    });
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
    expect(await look(page)).toEqual({ ...light, dark: true, scheme: 'dark', body: 'rgb(13, 13, 13)' });
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForFunction(() => !document.documentElement.classList.contains('dark'));
    expect(await look(page)).toEqual(light);
    // An opaque window never sets the window's theme.
    expect(await rig.platformLog(page, 'setWindowTheme')).toEqual([]);
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });

  it('a glass window sets the window theme; a failing call changes nothing', async () => {
    const page = await open({ glass: true });
    expect(await page.evaluate(() => document.documentElement.classList.contains('glass'))).toBe(true);
    expect(await rig.platformLog(page, 'setWindowTheme')).toEqual([{ member: 'setWindowTheme', args: ['system'] }]);
    // The window's material shows through a 40 % tint of the chrome colour.
    expect(await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor)).toBe(
      'rgba(0, 0, 0, 0)',
    );
    expect((await look(page)).body).toMatch(/^color\(srgb [\d.]+ [\d.]+ [\d.]+ \/ 0\.4\)$/);

    await page.emulateMedia({ colorScheme: 'light' });
    const before = await look(page);
    await rig.answer(page, 'setWindowTheme', { error: 'the window is gone' });
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
    expect(await look(page)).toMatchObject({ dark: true, scheme: 'dark', stored: before.stored });
    expect((await rig.platformLog(page, 'setWindowTheme')).length).toBeGreaterThanOrEqual(2);
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  });
});
