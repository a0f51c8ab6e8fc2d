// The preference parts in Chromium over the local server: what each control writes, the look
// applied at once, a refused write, the rates' age, the editor look in two windows and the
// notification row.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { appRigForFile } from '../../testing/appRigForFile.ts';
import { openPart, openShell, rowDetail, settingsDialog, settingsRow } from './testing/settingsRig.ts';

const rig = appRigForFile();

const toastTexts = (page: Page) => page.locator('[data-sonner-toast]').allInnerTexts();

/** The bodies of the preference writes since the log was last cleared. */
async function writes(): Promise<unknown[]> {
  return (await rig.control.requests('/me/preferences')).filter((r) => r.method === 'PATCH').map((r) => r.body);
}

/** The look the window applied last, and whether the document is dark. */
const look = (page: Page) =>
  page.evaluate(() => ({
    stored: JSON.parse(localStorage.getItem('vorlin.look') ?? 'null'),
    dark: document.documentElement.classList.contains('dark'),
    background: getComputedStyle(document.documentElement).getPropertyValue('--background').trim(),
  }));

/** A menu of a row of the pane (the navigation has buttons of the same names). */
const rowMenu = (page: Page, menu: string) =>
  settingsDialog(page).locator('[data-slot="settings-row"]').getByRole('button', { name: menu, exact: true });

async function choose(page: Page, menu: string, option: string): Promise<void> {
  await rowMenu(page, menu).click();
  await page.getByRole('menuitemradio', { name: option, exact: true }).click();
}

async function signedIn(): Promise<Page> {
  const { token } = await rig.signedInUser();
  const { page } = await openShell(rig, token);
  await rig.control.clearRequests();
  return page;
}

describe('Appearance', () => {
  it('Blue writes its id and Warm null, accent null both times, each applied at once', async () => {
    const page = await signedIn();
    await openPart(page, 'Appearance');
    const theme = settingsDialog(page).getByRole('radiogroup', { name: 'Theme' });
    expect(await theme.getByRole('radio').count()).toBe(20);
    expect(await theme.getByRole('radio', { name: 'Warm', exact: true }).getAttribute('aria-checked')).toBe('true');
    const warm = await look(page);

    await theme.getByRole('radio', { name: 'Blue', exact: true }).click();
    expect((await look(page)).stored).toEqual({ appearance: 'system', theme: 'blue' });
    expect((await look(page)).background).not.toBe(warm.background);
    await expect.poll(writes).toEqual([{ theme: 'blue', accent: null }]);
    expect(await theme.getByRole('radio', { name: 'Blue', exact: true }).getAttribute('aria-checked')).toBe('true');

    await rig.control.clearRequests();
    await theme.getByRole('radio', { name: 'Warm', exact: true }).click();
    expect(await look(page)).toEqual({ ...warm, stored: { appearance: 'system', theme: null } });
    await expect.poll(writes).toEqual([{ theme: null, accent: null }]);
  });

  it('Dark writes the appearance and darkens the window; System shows as System', async () => {
    const page = await signedIn();
    await openPart(page, 'Appearance');
    expect(await rowMenu(page, 'Appearance').innerText()).toBe('System');
    await choose(page, 'Appearance', 'Dark');
    expect((await look(page)).dark).toBe(true);
    await expect.poll(writes).toEqual([{ appearance: 'dark' }]);
  });

  it('keeps a refused change in the window, with the error toast', async () => {
    const page = await signedIn();
    await rig.control.fault({ method: 'PATCH', path: '/me/preferences', status: 500, times: 1 });
    await openPart(page, 'Appearance');
    const theme = settingsDialog(page).getByRole('radiogroup', { name: 'Theme' });
    await theme.getByRole('radio', { name: 'Teal', exact: true }).click();
    await expect.poll(() => toastTexts(page)).toEqual(['Something went wrong. Try again.']);
    expect(await theme.getByRole('radio', { name: 'Teal', exact: true }).getAttribute('aria-checked')).toBe('true');
    expect((await look(page)).stored.theme).toBe('teal');
  });
});

describe('Currency and units', () => {
  it('writes a record of the five kinds for one imperial kind, "metric" back, "imperial" for all', async () => {
    const page = await signedIn();
    await openPart(page, 'Currency and units');
    await choose(page, 'Distance', 'mi');
    await expect.poll(writes).toEqual([
      {
        units: { distance: 'imperial', length: 'metric', weight: 'metric', volume: 'metric', temperature: 'metric' },
      },
    ]);
    expect(await rowMenu(page, 'Distance').innerText()).toBe('mi');
    await choose(page, 'Distance', 'km');
    await expect.poll(async () => (await writes())[1]).toEqual({ units: 'metric' });
    await settingsDialog(page).getByRole('button', { name: 'All imperial' }).click();
    await expect.poll(async () => (await writes())[2]).toEqual({ units: 'imperial' });
    for (const [kind, label] of [
      ['Length and area', 'ft, in'],
      ['Volume', 'US'],
      ['Temperature', '°F'],
    ] as const)
      expect(await rowMenu(page, kind).innerText()).toBe(label);
  });

  it('writes the currency and number format chosen', async () => {
    const page = await signedIn();
    await openPart(page, 'Currency and units');
    await settingsDialog(page).getByRole('button', { name: 'Default currency' }).click();
    await page.getByPlaceholder('Search currencies').fill('yen');
    await page.getByRole('option', { name: /JPY/ }).click();
    await choose(page, 'Number format', '1.234,56');
    await expect.poll(writes).toEqual([{ currency: 'JPY' }, { numberFormat: '1.234,56' }]);
    expect(await settingsDialog(page).getByRole('button', { name: 'Default currency' }).innerText()).toBe(
      'JPY · Japanese yen',
    );
  });

  it('ends the rates’ detail with "—" while there are none, and with their time once fetched', async () => {
    const { token } = await rig.signedInUser();
    await rig.control.fault({ method: 'GET', path: '/rates', status: 503 });
    const { page } = await openShell(rig, token);
    await openPart(page, 'Currency and units');
    expect(await rowDetail(page, 'Exchange rates')).toBe('ExchangeRate-API · updated —');
    await rig.control.clearFaults();
    await settingsRow(page, 'Exchange rates').getByRole('button', { name: 'Refresh' }).click();
    await expect.poll(() => rowDetail(page, 'Exchange rates')).toMatch(/^ExchangeRate-API · updated [a-z]/);
    expect(await rowDetail(page, 'Exchange rates')).not.toContain('—');
  });
});

describe('Editor', () => {
  it('shows the stored look and follows a change made in another window', async () => {
    const { token } = await rig.signedInUser();
    const context = await rig.newContext();
    await context.addInitScript(() => {
      if (!localStorage.getItem('vorlin.editorLook')) localStorage.setItem('vorlin.editorLook', '{"minimap": true}');
    });
    const first = (await openShell(rig, token, { context })).page;
    const second = (await openShell(rig, token, { context })).page;
    for (const page of [first, second]) await openPart(page, 'Editor');
    await rig.control.clearRequests();
    const switchOf = (page: Page, name: string) => settingsDialog(page).getByRole('switch', { name });
    const states = (page: Page) =>
      Promise.all(
        ['Highlight the current line', 'Line numbers', 'Minimap'].map((name) =>
          switchOf(page, name).getAttribute('aria-checked'),
        ),
      );
    expect(await states(first)).toEqual(['true', 'false', 'true']);
    expect(await settingsDialog(first).innerText()).toContain('Kept on this test rig.');

    await switchOf(first, 'Minimap').click();
    await switchOf(first, 'Line numbers').click();
    expect(await states(first)).toEqual(['true', 'true', 'false']);
    await expect.poll(() => states(second)).toEqual(['true', 'true', 'false']);
    await switchOf(second, 'Minimap').click();
    await expect.poll(() => states(first)).toEqual(['true', 'true', 'true']);
    expect(JSON.parse((await first.evaluate(() => localStorage.getItem('vorlin.editorLook')))!)).toEqual({
      currentLine: true,
      lineNumbers: true,
      minimap: true,
    });
    expect(await writes()).toEqual([]);
  });
});

describe('Notifications', () => {
  it('writes the shared-edits switch; a row tells while the desktop keeps them back, asked again on focus', async () => {
    const { token } = await rig.signedInUser();
    const { page } = await openShell(rig, token);
    await openPart(page, 'Notifications');
    const focus = () => page.evaluate(() => window.dispatchEvent(new Event('focus')));
    // Never answered on Linux, but a Platform may: the test Platform answers "unasked" unless told.
    await settingsRow(page, 'Vorlin can’t show notifications yet').waitFor();

    await rig.answer(page, 'push.permission', { value: 'off' });
    await focus();
    const off = settingsRow(page, 'Notifications are off for Vorlin');
    await off.waitFor();
    expect(await rowDetail(page, 'Notifications are off for Vorlin')).toBe(
      'Turn them on in your desktop’s notification settings to see these',
    );
    await off.getByRole('button', { name: 'Open notification settings' }).click();
    await expect.poll(async () => (await rig.platformLog(page, 'push.openSettings')).length).toBe(1);

    await rig.answer(page, 'push.permission', { value: 'on' });
    await focus();
    await off.waitFor({ state: 'detached' });
    expect(await settingsDialog(page).locator('[data-slot="settings-row"]').count()).toBe(1);

    await rig.control.clearRequests();
    await settingsDialog(page).getByRole('switch', { name: 'Changes in shared sheets' }).click();
    await expect.poll(writes).toEqual([{ notifySharedEdits: false }]);
  });
});
