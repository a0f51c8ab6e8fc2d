// The settings dialog in Chromium over the real start-up and the local server: opening and
// the part it keeps, its size, the version line and About's update check over the test
// Platform's updater, the scheduled checks of the main window, and the account panes.
import { beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { appRigForFile } from '../../testing/appRigForFile.ts';
import {
  footer,
  openPart,
  openShell,
  paneHeading,
  rowDetail,
  settingsDialog,
  settingsRow,
  sidebarSettings,
} from './testing/settingsRig.ts';

const rig = appRigForFile();
beforeEach(async () => {
  await rig.control.firstPinNeedsCode(false);
});

const storedToken = (page: Page) => page.evaluate(() => localStorage.getItem('test.token'));
const toastTexts = (page: Page) => page.locator('[data-sonner-toast]').allInnerTexts();
const welcomeShown = (page: Page) => page.getByRole('button', { name: 'Continue with email' }).waitFor();

/** Signs in on the welcome page with the code the server sent, as a person would. */
async function signInOnWelcome(page: Page, email: string): Promise<void> {
  await page.getByRole('button', { name: 'Continue with email' }).click();
  await page.getByRole('textbox', { name: 'Email' }).fill(email);
  await page.getByRole('button', { name: 'Send code' }).click();
  await page.getByRole('heading', { name: 'Check your email' }).waitFor();
  await page.keyboard.type(await rig.control.otp(email));
}

describe('the dialog', () => {
  it('keeps its part across closing, signing out and signing in again in the same window', async () => {
    const { token, user } = await rig.signedInUser();
    const { page } = await openShell(rig, token);
    await sidebarSettings(page).click();
    expect(await paneHeading(page).innerText()).toBe('Profile');
    const nav = settingsDialog(page).getByRole('navigation', { name: 'Settings' });
    expect(await nav.getByRole('heading').allInnerTexts()).toEqual(['Settings', 'Account', 'Preferences', 'Vorlin']);
    await nav.getByRole('button', { name: 'Security' }).click();
    expect(await nav.getByRole('button', { name: 'Security' }).getAttribute('aria-current')).toBe('page');
    await page.keyboard.press('Escape');
    await settingsDialog(page).waitFor({ state: 'hidden' });
    await sidebarSettings(page).click();
    expect(await paneHeading(page).innerText()).toBe('Security');

    await settingsRow(page, 'Sign out').getByRole('button', { name: 'Sign out' }).click();
    await welcomeShown(page);
    expect(await storedToken(page)).toBeNull();
    await signInOnWelcome(page, user.email);
    await expect.poll(() => paneHeading(page).innerText()).toBe('Security');
  });

  it.each([
    [700, 600],
    [600, 552],
  ])('in a window %i px high is %i px high', async (windowHeight, dialogHeight) => {
    const { token } = await rig.signedInUser();
    const { page } = await openShell(rig, token, { viewport: { width: 1000, height: windowHeight } });
    await sidebarSettings(page).click();
    // Once it has zoomed in.
    await expect
      .poll(async () => {
        const box = (await settingsDialog(page).boundingBox())!;
        return [box.height, box.width];
      })
      .toEqual([dialogHeight, 880]);
  });

  it('opens from the palette’s command and from Ctrl+,', async () => {
    const { token } = await rig.signedInUser();
    const { page } = await openShell(rig, token);
    await page.keyboard.press('Control+k');
    await page.getByPlaceholder('Search sheets, lines and commands').fill('sett');
    await page.getByRole('option', { name: /Settings/ }).click();
    expect(await paneHeading(page).innerText()).toBe('Profile');
    await page.keyboard.press('Escape');
    await settingsDialog(page).waitFor({ state: 'hidden' });
    await page.keyboard.press('Control+Comma');
    await settingsDialog(page).waitFor();
  });
});

describe('the version line and About', () => {
  // A sheet window: no scheduled check runs in between.
  const sheetWindow = { mainWindow: false };

  it('follows a check that finds nothing, one that fails and one that finds an update', async () => {
    const { token } = await rig.signedInUser();
    const { page } = await openShell(rig, token, { flags: sheetWindow });
    await openPart(page, 'About');
    const versionRow = () => settingsRow(page, 'Version 0.1.14');
    const check = () => versionRow().getByRole('button', { name: 'Check for updates' });
    expect(await footer(page).innerText()).toBe('Vorlin 0.1.14');
    expect(await rowDetail(page, 'Version 0.1.14')).toBe('Vorlin checks by itself every few hours');
    expect(await settingsDialog(page).getByRole('heading', { name: 'Vorlin for Linux' }).count()).toBe(1);

    await rig.answer(page, 'updates.check', { value: null, delayMs: 600 });
    await check().click();
    await expect.poll(() => footer(page).innerText()).toBe('Vorlin 0.1.14 · Checking for updates…');
    expect(await rowDetail(page, 'Version 0.1.14')).toBe('Checking…');
    expect(await check().isDisabled()).toBe(true);
    await expect.poll(() => footer(page).innerText()).toBe('Vorlin 0.1.14 · Up to date');
    expect(await rowDetail(page, 'Version 0.1.14')).toBe('You have the latest version');

    await rig.answer(page, 'updates.check', { error: 'the release feed answered 503' });
    await check().click();
    await expect.poll(() => footer(page).innerText()).toBe('Vorlin 0.1.14 · Couldn’t check for updates');
    expect(await rowDetail(page, 'Version 0.1.14')).toBe('Couldn’t check: try again when you’re online');

    await rig.answer(page, 'updates.check', { value: '0.1.15' });
    await check().click();
    await expect
      .poll(() => rowDetail(page, 'Version 0.1.14'))
      .toBe('Vorlin 0.1.15 is ready: it opens with the next launch');
    const footerButton = settingsDialog(page).getByRole('button', { name: 'Vorlin 0.1.14 · 0.1.15 ready, restart' });
    expect(await footerButton.count()).toBe(1);
    expect(await toastTexts(page)).toEqual([]);

    // Shown anew, the pane starts idle; a check answers the found version at once.
    await openPart(page, 'Editor');
    await openPart(page, 'About');
    expect(await rowDetail(page, 'Version 0.1.14')).toBe('Vorlin checks by itself every few hours');
    await check().click();
    await expect
      .poll(() => rowDetail(page, 'Version 0.1.14'))
      .toBe('Vorlin 0.1.15 is ready: it opens with the next launch');
    expect(await rig.platformLog(page, 'updates.check')).toHaveLength(3);

    await footerButton.click();
    await expect.poll(async () => (await rig.platformLog(page, 'updates.relaunch')).length).toBe(1);
    await versionRow().getByRole('button', { name: 'Restart' }).click();
    await expect.poll(async () => (await rig.platformLog(page, 'updates.relaunch')).length).toBe(2);
  });

  it('in a copy without an updater: no button, no check ever, the version alone', async () => {
    const { token } = await rig.signedInUser();
    const { page } = await openShell(rig, token, { flags: { updates: false }, clock: true });
    await page.clock.fastForward(10_000);
    await page.clock.fastForward('12:00:00');
    await openPart(page, 'About');
    expect(await footer(page).innerText()).toBe('Vorlin 0.1.14');
    expect(await rowDetail(page, 'Version 0.1.14')).toBe('This copy doesn’t update itself');
    expect(await settingsRow(page, 'Version 0.1.14').getByRole('button').count()).toBe(0);
    expect(await rig.platformLog(page, 'updates.check')).toEqual([]);
  });

  it('in the main window checks 10 s after start and every 6 hours, and a found update stays in a toast', async () => {
    const { token } = await rig.signedInUser();
    const { page } = await openShell(rig, token, { clock: true });
    const checks = async () => (await rig.platformLog(page, 'updates.check')).length;
    await page.clock.fastForward(9_000);
    expect(await checks()).toBe(0);
    await page.clock.fastForward(1_000);
    await expect.poll(checks).toBe(1);
    await rig.answer(page, 'updates.check', { value: '0.1.15' });
    await page.clock.fastForward('06:00:00');
    await expect.poll(checks).toBe(2);
    const toast = page.locator('[data-sonner-toast]');
    await expect.poll(() => toast.innerText()).toContain('Vorlin 0.1.15 is ready');
    expect(await toast.innerText()).toContain('It opens with the next launch.');
    await page.clock.fastForward('01:00:00');
    expect(await toast.count()).toBe(1);
    await page.clock.fastForward('06:00:00');
    expect(await checks()).toBe(2);
    await toast.getByRole('button', { name: 'Restart' }).click();
    await expect.poll(async () => (await rig.platformLog(page, 'updates.relaunch')).length).toBe(1);
  });
});
