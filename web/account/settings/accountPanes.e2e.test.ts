// The Profile and Security parts in Chromium over the local server: the ways the user signs
// in, the sync line, the name dialog, the devices, the lock PIN rows, signing out and deleting
// the account.
import { createHash } from 'node:crypto';
import { beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { appRigForFile } from '../../testing/appRigForFile.ts';
import { openPart, openShell, rowDetail, settingsDialog, settingsRow } from './testing/settingsRig.ts';

const rig = appRigForFile();
beforeEach(async () => {
  await rig.control.firstPinNeedsCode(false);
});

const toastTexts = (page: Page) => page.locator('[data-sonner-toast]').allInnerTexts();

/** Another session of the user's, made on a device of that platform. */
async function otherDevice(email: string, platform: string, deviceName = ''): Promise<string> {
  const { token } = await rig.control.user(email);
  const device = encodeURIComponent(JSON.stringify({ platform, appVersion: '2.0.1', deviceName }));
  const res = await fetch(`${rig.server.apiBase}/me`, {
    headers: { authorization: `Bearer ${token}`, 'x-yuxo-device': device },
  });
  expect(res.status).toBe(200);
  return token;
}

async function devices(token: string): Promise<{ id: string; platform: string; current: boolean }[]> {
  return rig.call(token, 'GET', '/devices');
}

async function signInSocially(provider: 'apple' | 'google', email: string): Promise<void> {
  const raw = 'f'.repeat(64);
  const nonce = createHash('sha256').update(raw).digest('hex');
  const idToken = await rig.idp.mint(provider, { nonce, email, email_verified: true });
  const res = await fetch(`${rig.server.apiBase}/auth/sign-in/social`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ provider, idToken: { token: idToken, nonce: raw } }),
  });
  expect(res.status).toBe(200);
}

describe('Profile', () => {
  it.each<[string, ('apple' | 'google')[], string]>([
    ['an emailed code only', [], 'Signs in with an emailed code'],
    ['Apple and Google too', ['apple', 'google'], 'Signs in with Apple, Google or an emailed code'],
  ])('names the ways in for %s', async (_name, providers, text) => {
    const { token, user } = await rig.signedInUser();
    for (const provider of providers) await signInSocially(provider, user.email);
    const { page } = await openShell(rig, token);
    await openPart(page, 'Profile');
    expect(await rowDetail(page, 'Email')).toBe(text);
    expect(await settingsRow(page, 'Email').innerText()).toContain(user.email);
  });

  it('tells where the sheets are and whether they are up to date, offline and with one waiting', async () => {
    const { token, user } = await rig.signedInUser();
    for (let n = 0; n < 12; n++) await rig.call(token, 'POST', '/sheets', { id: `sync-${user.id}-${n}` });
    await otherDevice(user.email, 'linux');
    await otherDevice(user.email, 'ios');
    await otherDevice(user.email, 'linux');
    const { page, context } = await openShell(rig, token);
    await openPart(page, 'Profile');
    const status = settingsRow(page, 'Status');
    await expect
      .poll(() => rowDetail(page, 'Status'))
      .toBe('12 sheets · this test rig, another test rig, iPhone · up to date');
    expect(await status.getByText('Synced').count()).toBe(1);

    await context.setOffline(true);
    await expect.poll(() => status.getByText('Offline').count()).toBe(1);
    expect(await rowDetail(page, 'Status')).toBe(
      '12 sheets · this test rig, another test rig, iPhone · edits saved on this test rig, sent when it’s back',
    );
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'New sheet (C)' }).click();
    await openPart(page, 'Profile');
    await expect
      .poll(() => rowDetail(page, 'Status'))
      .toBe('13 sheets · this test rig, another test rig, iPhone · 1 sheet waiting to upload');
  });

  it('edits the name: never blank, at most 40 characters; the saved name shows', async () => {
    const { token } = await rig.signedInUser({ name: 'Ann Old' });
    const { page } = await openShell(rig, token);
    await openPart(page, 'Profile');
    await settingsRow(page, 'Name').getByRole('button', { name: 'Edit' }).click();
    const nameDialog = page.getByRole('dialog', { name: 'Edit name' });
    const field = nameDialog.getByRole('textbox', { name: 'Display name' });
    expect(await field.evaluate((input) => input === document.activeElement)).toBe(true);
    expect(await field.inputValue()).toBe('Ann Old');
    await field.fill('   ');
    expect(await nameDialog.getByRole('button', { name: 'Save' }).isDisabled()).toBe(true);
    await field.press('Enter');
    await field.fill('');
    await field.pressSequentially('x'.repeat(41));
    expect(await field.inputValue()).toBe('x'.repeat(40));
    await field.fill('  Ann New ');
    await rig.control.clearRequests();
    await field.press('Enter');
    await nameDialog.waitFor({ state: 'hidden' });
    expect((await rig.control.requests('/me')).map((r) => [r.method, r.body])).toEqual([
      ['PATCH', { name: 'Ann New' }],
    ]);
    expect(await settingsRow(page, 'Name').innerText()).toContain('Ann New');
    expect(await settingsDialog(page).getByText('Ann New', { exact: true }).count()).toBeGreaterThan(0);
  });

  it('keeps the name dialog open with a toast when the server refuses', async () => {
    const { token } = await rig.signedInUser({ name: 'Bo' });
    const { page } = await openShell(rig, token);
    await openPart(page, 'Profile');
    await settingsRow(page, 'Name').getByRole('button', { name: 'Edit' }).click();
    await rig.control.fault({ method: 'PATCH', path: '/me', status: 503, times: 1 });
    const nameDialog = page.getByRole('dialog', { name: 'Edit name' });
    await nameDialog.getByRole('textbox', { name: 'Display name' }).fill('Bo Two');
    await nameDialog.getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => toastTexts(page)).toEqual(['Something went wrong. Try again.']);
    expect(await nameDialog.isVisible()).toBe(true);
  });
});

// 2 × 2 pixels: red, green, blue, half-transparent white.
const png = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAABHNCSVQICAgIfAhkiAAAABlJREFUCJkFwQENAAAIwCDcLG7yCyJpR+IeP4AGgY6DXyYAAAAASUVORK5CYII=',
  'base64',
);

describe('the photo', () => {
  it('takes a picture from the chooser; a file that is no picture shows why, a refusal the server’s words', async () => {
    const { token } = await rig.signedInUser();
    const { page } = await openShell(rig, token);
    await openPart(page, 'Profile');
    const choose = async (name: string, buffer: Buffer, mimeType: string) => {
      const [chooser] = await Promise.all([
        page.waitForEvent('filechooser'),
        settingsDialog(page).getByRole('button', { name: 'Change photo' }).last().click(),
      ]);
      await chooser.setFiles({ name, mimeType, buffer });
    };
    await choose('notes.png', Buffer.from('not a picture at all'), 'image/png');
    await expect.poll(() => toastTexts(page)).toEqual(['That picture can’t be used. Try another one.']);

    await rig.control.fault({ method: 'PUT', path: '/me/avatar', status: 503, times: 1 });
    await choose('dots.png', png, 'image/png');
    await expect.poll(() => toastTexts(page)).toContain('Something went wrong. Try again.');

    await choose('dots.png', png, 'image/png');
    const picture = settingsDialog(page).getByRole('button', { name: 'Change photo' }).first().locator('img');
    await expect
      .poll(async () => (await picture.count()) > 0 && (await picture.getAttribute('src')))
      .toMatch(/\/avatars\//);
    const me = await rig.call(token, 'GET', '/me');
    expect(me.user.avatarUrl).toMatch(/\/avatars\//);
  });
});

describe('Security', () => {
  const devicesSection = (page: Page) => settingsDialog(page).locator('[data-slot="settings-section"]').first();

  it('lists this device alone without Remove', async () => {
    const { token } = await rig.signedInUser();
    const { page } = await openShell(rig, token);
    await openPart(page, 'Security');
    const section = devicesSection(page);
    await expect.poll(() => section.getByRole('heading').innerText()).toBe('Signed in on 1 device');
    expect(await section.getByRole('listitem').innerText()).toContain('This test rig · 0.1.14');
    expect(await section.getByRole('button', { name: 'Remove' }).count()).toBe(0);
    expect(await section.innerText()).toContain('Removing a device signs it out.');
  });

  it('removes another device; a removal that fails still fetches the list again', async () => {
    const { token, user } = await rig.signedInUser();
    await otherDevice(user.email, 'ios', 'Ann’s phone');
    await otherDevice(user.email, 'web');
    const { page } = await openShell(rig, token);
    await openPart(page, 'Security');
    const section = devicesSection(page);
    await expect.poll(() => section.getByRole('heading').innerText()).toBe('Signed in on 3 devices');
    const phone = section.getByRole('listitem').filter({ hasText: 'Ann’s phone' });
    expect(await phone.innerText()).toContain('Last used Today · 2.0.1');
    expect(await section.getByRole('listitem').filter({ hasText: 'Browser' }).count()).toBe(1);

    const phoneId = (await devices(token)).find((d) => d.platform === 'ios')!.id;
    await rig.control.fault({ method: 'DELETE', path: `/devices/${phoneId}`, status: 500, times: 1 });
    await rig.control.clearRequests();
    const confirm = page
      .getByRole('alertdialog', { name: 'Remove this device?' })
      .or(page.getByRole('dialog', { name: 'Remove this device?' }));
    await phone.getByRole('button', { name: 'Remove' }).click();
    expect(await confirm.innerText()).toContain(
      'It’s signed out and stops getting notifications. Its open sheets close within a few minutes.',
    );
    await confirm.getByRole('button', { name: 'Remove' }).click();
    await expect.poll(() => toastTexts(page)).toEqual(['Something went wrong. Try again.']);
    await expect.poll(async () => (await rig.control.requests('/devices')).map((r) => r.method)).toEqual(['GET']);

    await phone.getByRole('button', { name: 'Remove' }).click();
    await confirm.getByRole('button', { name: 'Remove' }).click();
    await expect.poll(() => section.getByRole('heading').innerText()).toBe('Signed in on 2 devices');
  });

  it('shows the lock rows of the record: Set PIN, then Change PIN and Reset by email once a PIN is set', async () => {
    const { token, user } = await rig.signedInUser();
    const { page } = await openShell(rig, token);
    await openPart(page, 'Security');
    expect(await rowDetail(page, 'Lock PIN')).toBe('Set one now, or the first time you lock a sheet');
    await settingsRow(page, 'Lock PIN').getByRole('button', { name: 'Set PIN' }).click();
    const pinDialog = page.getByRole('dialog', { name: 'Set a lock PIN' });
    await pinDialog.waitFor();
    await expect.poll(async () => (await rig.control.requests('/me/unlock-code')).length).toBe(1);
    // The sixth digit moves on to the new PIN.
    await page.getByLabel('Code', { exact: true }).fill(await rig.control.otp(user.email));
    await page.getByLabel('New PIN', { exact: true }).fill('2580');
    await page.getByLabel('Type it again', { exact: true }).fill('2580');
    await pinDialog.getByRole('button', { name: 'Set PIN' }).click();
    await pinDialog.waitFor({ state: 'hidden' });
    await expect
      .poll(() => rowDetail(page, 'Lock PIN'))
      .toBe('Opens locked sheets on the web, and when Face ID or the test unlock can’t');
    expect(await rowDetail(page, 'Forgot your PIN?')).toBe('We email you a code, then you set a new one');
    await settingsRow(page, 'Lock PIN').getByRole('button', { name: 'Change PIN' }).click();
    await page.getByRole('dialog', { name: 'Change your PIN' }).waitFor();
    await page.keyboard.press('Escape');
    await settingsRow(page, 'Forgot your PIN?').getByRole('button', { name: 'Reset by email' }).click();
    await page.getByRole('dialog', { name: 'Reset your PIN' }).waitFor();
  });

  it('signs out: the token and the PIN copy go, the server is told, the welcome page shows', async () => {
    const { token } = await rig.signedInUser();
    await rig.call(token, 'PUT', '/me/lock-pin', { pin: '1357' });
    const { page } = await openShell(rig, token);
    await rig.modules(page, { holder: '/platform/holder.ts' });
    await page.evaluate(() => (window as any).__modules.holder.platform().pinCopy.save('salt:hash'));
    await openPart(page, 'Security');
    expect(await settingsDialog(page).getByRole('heading', { name: 'This test rig' }).count()).toBe(1);
    await settingsRow(page, 'Sign out').getByRole('button', { name: 'Sign out' }).click();
    await page.getByRole('button', { name: 'Continue with email' }).waitFor();
    expect(await page.evaluate(() => localStorage.getItem('test.token'))).toBeNull();
    expect(await page.evaluate(() => window.__platform!.keychain.pinCopy())).toBeNull();
    expect((await rig.control.requests('/auth/sign-out')).length).toBe(1);
  });

  it('a refused deletion keeps the user signed in with a toast; an accepted one signs out without a second call', async () => {
    const { token } = await rig.signedInUser();
    const { page } = await openShell(rig, token);
    await openPart(page, 'Security');
    const confirm = page
      .getByRole('alertdialog', { name: 'Delete your account?' })
      .or(page.getByRole('dialog', { name: 'Delete your account?' }));
    await rig.control.fault({ method: 'POST', path: '/auth/delete-user', status: 500, times: 1 });
    await settingsRow(page, 'Delete your account and sheets').getByRole('button', { name: 'Delete account' }).click();
    await confirm.getByRole('button', { name: 'Delete account' }).click();
    await expect.poll(() => toastTexts(page)).toEqual(['Something went wrong. Try again.']);
    expect(await page.evaluate(() => localStorage.getItem('test.token'))).toBe(token);
    await settingsDialog(page).waitFor();

    await rig.control.clearRequests();
    await settingsRow(page, 'Delete your account and sheets').getByRole('button', { name: 'Delete account' }).click();
    await confirm.getByRole('button', { name: 'Delete account' }).click();
    await page.getByRole('button', { name: 'Continue with email' }).waitFor();
    expect(await page.evaluate(() => localStorage.getItem('test.token'))).toBeNull();
    const calls = (await rig.control.requests()).map((r) => `${r.method} ${r.path}`);
    expect(calls.filter((c) => c.startsWith('POST /auth/'))).toEqual(['POST /auth/delete-user']);
  });
});
