// The locked sheet page in Chromium against the local server, drawn by the test-only probe
// over the running app (whose gate draws the PIN dialog): the device unlock, the PIN screen,
// the e-mailed unlock, and what the page leaves untouched and unwritten.
import { beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { appRigForFile } from '../../testing/appRigForFile.ts';
import {
  apiCall,
  bodyText,
  digits,
  expectNoSecrets,
  expectSheetUntouched,
  lockedSheet,
  mountLocked,
  openLockedPage,
  unlocked,
} from './testing/lockedRig.ts';

const rig = appRigForFile();
beforeEach(async () => {
  await rig.control.firstPinNeedsCode(false);
});

const unlockButton = 'Unlock with the test unlock';
const dialog = (page: Page) => page.getByRole('dialog');

/** A user (with a lock PIN when given one) and a locked sheet of theirs. */
async function userWithSheet(pin?: string, options: { title?: string; tag?: string } = {}) {
  const { token, user } = await rig.signedInUser();
  if (pin) await apiCall(rig, token, 'PUT', '/me/lock-pin', { pin });
  const sheetId = await lockedSheet(rig, token, options);
  // From here on the log holds what the page asked.
  await rig.control.clearRequests();
  return { token, email: user.email, sheetId };
}

async function unlockCalls(page: Page): Promise<unknown[]> {
  return (await rig.platformLog(page, 'unlock')).map((call) => call.args[0]);
}

/** Types a new PIN twice in the open dialog and confirms with the button given. */
async function newPinInDialog(page: Page, pin: string, button: string): Promise<void> {
  await digits(page, 'New PIN').fill(pin);
  await digits(page, 'Type it again').fill(pin);
  await dialog(page).getByRole('button', { name: button }).click();
}

describe('the device unlock', () => {
  it('shows only the header until the availability check and the record have answered', async () => {
    const { token, sheetId } = await userWithSheet('2580', { title: 'Trip costs', tag: 'Travel' });
    await rig.control.fault({ method: 'GET', path: '/me', delayMs: 1500, times: 1 });
    const context = await rig.newContext();
    const page = await rig.openApp(context, { token, path: '/sheets' });
    // Records every text the page's body ever shows, from the moment it is drawn.
    await page.evaluate(() => {
      (window as any).__seen = [];
      new MutationObserver(() => {
        const probe = document.querySelector('#locked-probe > div');
        const body =
          probe &&
          [...probe.children]
            .slice(1)
            .map((part) => (part as HTMLElement).innerText)
            .join('|');
        const seen = (window as any).__seen as string[];
        if (body && seen.at(-1) !== body) seen.push(body);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await mountLocked(rig, page, { token, sheetId, title: 'Trip costs', canUnlock: { value: true, delayMs: 800 } });
    expect(await page.locator('#locked-probe header').innerText()).toBe('Travel\n›\nTrip costs');
    expect(await bodyText(page)).toBe('');
    await page.getByRole('button', { name: unlockButton }).waitFor();
    const seen = (await page.evaluate(() => (window as any).__seen)) as string[];
    expect(seen).toHaveLength(1);
    expect(seen[0]).toContain('Trip costs is locked');
    expect(seen[0]).toContain('Its lines and totals stay hidden until you unlock it.');
    // A user with a PIN is offered no e-mailed code.
    expect(seen[0]).not.toContain('Use a code from your email');
    expect(await rig.platformLog(page, 'canUnlock')).toHaveLength(1);
    await context.close();
  });

  it('Enter starts the attempt, not while the PIN dialog is open; dismissing the dialog leaves the page as it was', async () => {
    const { token, sheetId } = await userWithSheet(undefined, { title: 'Rent' });
    const opened = await openLockedPage(rig, { token, sheetId, title: 'Rent', canUnlock: { value: true } });
    const { page } = opened;
    await page.getByRole('button', { name: unlockButton }).waitFor();
    const panel = await bodyText(page);
    expect(panel).toContain('Use a code from your email');
    // Any dialog in the page keeps Enter from starting the unlock.
    await rig.modules(page, { pin: '/account/pin/request.ts' });
    await page.evaluate(() => void (window as any).__modules.pin.requestPin({ mode: 'change' }));
    await dialog(page).waitFor();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached' });
    expect(await unlockCalls(page)).toEqual([]);
    await rig.answer(page, 'unlock', { value: true, delayMs: 300 });
    await page.keyboard.press('Enter');
    await dialog(page).waitFor();
    expect(await unlockCalls(page)).toEqual(['open “Rent”']);
    expect(await dialog(page).getByRole('heading').innerText()).toBe('Set a lock PIN');
    expect(await dialog(page).getByRole('button', { name: 'Open sheet' }).isDisabled()).toBe(true);
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    expect(await unlockCalls(page)).toHaveLength(1);
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached' });
    expect(await bodyText(page)).toBe(panel);
    expect(await unlocked(page, sheetId)).toBe(false);
    // Enter on the panel again starts a new attempt; a failed one changes nothing for a user without a PIN.
    await rig.answer(page, 'unlock', { value: false });
    await page.keyboard.press('Enter');
    await expect.poll(() => unlockCalls(page)).toHaveLength(2);
    expect(await bodyText(page)).toBe(panel);
    await expectSheetUntouched(rig, opened, sheetId);
    await page.context().close();
  });

  it('a failed attempt with a PIN falls back to the PIN screen, whose button tries again', async () => {
    const { token, sheetId } = await userWithSheet('2580');
    const opened = await openLockedPage(rig, { token, sheetId, canUnlock: { value: true } });
    const { page } = opened;
    await rig.answer(page, 'unlock', { value: false });
    await page.getByRole('button', { name: unlockButton }).click();
    await digits(page, 'PIN').waitFor();
    expect(await bodyText(page)).toContain('Type your PIN to open it.');
    // The unlock itself failing changes nothing.
    await rig.answer(page, 'unlock', { error: 'the fingerprint reader went away' }, { value: true });
    await page.getByRole('button', { name: 'Use the test unlock' }).click();
    await expect.poll(() => unlockCalls(page)).toHaveLength(2);
    expect(await unlocked(page, sheetId)).toBe(false);
    await page.getByRole('button', { name: 'Use the test unlock' }).click();
    await expect.poll(() => unlocked(page, sheetId)).toBe(true);
    expect(await unlockCalls(page)).toEqual(['open “Budget”', 'open “Budget”', 'open “Budget”']);
    await expectSheetUntouched(rig, opened, sheetId);
    await page.context().close();
  });

  it('passed without a PIN: the first PIN, which the server wants confirmed by an e-mailed code', async () => {
    await rig.control.firstPinNeedsCode(true);
    const { token, email, sheetId } = await userWithSheet();
    const opened = await openLockedPage(rig, { token, sheetId, canUnlock: { value: true } });
    const { page } = opened;
    await rig.answer(page, 'unlock', { value: true });
    await page.getByRole('button', { name: unlockButton }).click();
    await newPinInDialog(page, '4826', 'Open sheet');
    await digits(page, 'Code').waitFor();
    expect(await dialog(page).getByRole('heading').innerText()).toBe('Set a lock PIN');
    expect(await dialog(page).innerText()).toContain(`We sent a 6-digit code to ${email}.`);
    const code = await rig.control.otp(email);
    await digits(page, 'Code').fill(code);
    await dialog(page).getByRole('button', { name: 'Open sheet' }).click();
    await expect.poll(() => unlocked(page, sheetId)).toBe(true);
    await dialog(page).waitFor({ state: 'detached' });
    expect((await rig.control.requests('/me/lock-pin')).map((r) => r.body)).toEqual([
      { pin: '4826' },
      { pin: '4826', code },
    ]);
    expect((await apiCall(rig, token, 'GET', '/me')).hasLockPin).toBe(true);
    await expectSheetUntouched(rig, opened, sheetId);
    await expectNoSecrets(opened, ['4826', code]);
    await page.context().close();
  });
});

describe('the PIN screen', () => {
  // The server's limit and the offline answers of this screen: lock/lockPin.e2e.test.ts.
  it('a wrong PIN is said and emptied, the field focused again; the right one unlocks', async () => {
    const { token, sheetId } = await userWithSheet('1357');
    const opened = await openLockedPage(rig, { token, sheetId });
    const { page } = opened;
    const pin = digits(page, 'PIN');
    await pin.fill('2468');
    await page.getByText('That PIN isn’t right.').waitFor();
    expect(await pin.inputValue()).toBe('');
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('PIN');
    expect(await page.getByRole('group', { name: 'PIN, 0 of 4 digits' }).count()).toBe(1);
    await page.keyboard.type('1357');
    await expect.poll(() => unlocked(page, sheetId)).toBe(true);
    await expectSheetUntouched(rig, opened, sheetId);
    await expectNoSecrets(opened, ['1357', '2468']);
    await page.context().close();
  });

  it('"no_pin": the record is fetched again and the page turns to the e-mailed unlock', async () => {
    const { token, sheetId } = await userWithSheet();
    // The record this window has still tells of a PIN that is gone.
    const me = await apiCall(rig, token, 'GET', '/me');
    await rig.control.fault({ method: 'GET', path: '/me', status: 200, json: { ...me, hasLockPin: true }, times: 1 });
    const opened = await openLockedPage(rig, { token, sheetId });
    const { page } = opened;
    await digits(page, 'PIN').fill('1111');
    await page.getByRole('button', { name: 'Unlock', exact: true }).waitFor();
    expect(await bodyText(page)).toContain(`Unlock emails a 6-digit code to ${me.user.email}.`);
    await page.context().close();
  });

  it('"Forgot PIN?" resets it with the e-mailed code and opens the sheet', async () => {
    const { token, email, sheetId } = await userWithSheet('1357');
    const opened = await openLockedPage(rig, { token, sheetId });
    const { page } = opened;
    await page.getByRole('button', { name: 'Forgot PIN?' }).click();
    await digits(page, 'Code').waitFor();
    expect(await dialog(page).getByRole('heading').innerText()).toBe('Reset your PIN');
    const code = await rig.control.otp(email);
    await digits(page, 'Code').fill(code);
    expect(await dialog(page).innerText()).toContain('Now a new PIN for your locked sheets.');
    await newPinInDialog(page, '9024', 'Reset and open');
    await expect.poll(() => unlocked(page, sheetId)).toBe(true);
    expect(await apiCall(rig, token, 'POST', '/me/lock-pin/check', { pin: '9024' })).toMatchObject({
      lockPinUpdatedAt: expect.any(Number),
    });
    await expectSheetUntouched(rig, opened, sheetId);
    await expectNoSecrets(opened, ['1357', '9024', code]);
    await page.context().close();
  });
});

describe('the PIN dialog’s e-mailed code on the page clock', () => {
  const footer = (page: Page) => dialog(page).locator('[data-slot="dialog-footer"]');

  it('a long wait from the server reads in minutes; a failed first send shows its error and no "Resend"', async () => {
    const { token, sheetId } = await userWithSheet('1357');
    const { page } = await openLockedPage(rig, { token, sheetId, clock: { time: Date.UTC(2026, 2, 2, 15, 0, 0) } });
    const resendTooSoon = (retryAfter: number) =>
      rig.control.fault({
        method: 'POST',
        path: '/me/unlock-code',
        status: 429,
        json: { error: { code: 'resend_too_soon' } },
        retryAfter,
        times: 1,
      });

    await resendTooSoon(75);
    await page.getByRole('button', { name: 'Forgot PIN?' }).click();
    await expect.poll(() => footer(page).innerText()).toMatch(/^Didn’t get it\? Resend in 1:1[45]\n/);
    await page.clock.runFor(60_000);
    await expect.poll(() => footer(page).innerText()).toMatch(/^Didn’t get it\? Resend in 0:1[45]\n/);
    await page.clock.runFor(16_000);
    await dialog(page).getByRole('button', { name: 'Resend' }).waitFor();
    expect(await dialog(page).getByRole('alert').count()).toBe(0);
    await dialog(page).getByRole('button', { name: 'Cancel' }).click();
    await dialog(page).waitFor({ state: 'detached' });

    await resendTooSoon(12);
    await page.getByRole('button', { name: 'Forgot PIN?' }).click();
    await expect.poll(() => footer(page).innerText()).toMatch(/^Didn’t get it\? Resend in 0:1[12]\n/);
    await dialog(page).getByRole('button', { name: 'Cancel' }).click();
    await dialog(page).waitFor({ state: 'detached' });

    await rig.control.fault({ method: 'POST', path: '/me/unlock-code', status: 500, times: 1 });
    await page.getByRole('button', { name: 'Forgot PIN?' }).click();
    await dialog(page).getByText('Something went wrong. Try again.').waitFor();
    await page.clock.runFor(60_000);
    expect(await footer(page).innerText()).toMatch(/^Didn’t get it\? Resend in 0:30\n/);
    expect(await dialog(page).getByRole('button', { name: 'Resend' }).count()).toBe(0);
    await dialog(page).getByRole('button', { name: 'Cancel' }).click();
    await dialog(page).waitFor({ state: 'detached' });
    expect(await digits(page, 'PIN').count()).toBe(1);
    await page.context().close();
  });
});

describe('the e-mailed unlock', () => {
  const stamp = (page: Page) => page.evaluate(() => localStorage.getItem('vorlin.unlockCode'));
  const countdown = async (page: Page) => {
    const text = await page.getByText(/^Didn’t get it\? Resend in /).innerText();
    return Number(/0:(\d\d)$/.exec(text)![1]);
  };

  it('sends a code, which another window shows at once; a wrong code is refused, the right one opens', async () => {
    const { token, email, sheetId } = await userWithSheet(undefined, { title: 'Rent' });
    const first = await openLockedPage(rig, { token, sheetId, title: 'Rent' });
    const { page } = first;
    expect(await bodyText(page)).toMatch(new RegExp(`^Rent is locked\\s+Unlock emails a 6-digit code to ${email}\\.`));
    // Another window of this device, open already: it follows the send through the storage event.
    const second = await openLockedPage(rig, { token, sheetId, title: 'Rent', context: page.context() });
    await second.page.getByRole('button', { name: 'Unlock', exact: true }).waitFor();
    await page.getByRole('button', { name: 'Unlock', exact: true }).click();
    await digits(page, 'Code').waitFor();
    expect(await bodyText(page)).toMatch(new RegExp(`^Unlock Rent\\s+We sent a 6-digit code to ${email}\\.`));
    expect(await page.getByRole('group', { name: 'Code, 0 of 6 digits entered' }).count()).toBe(1);
    expect(JSON.parse((await stamp(page))!)).toEqual({ email, at: expect.any(Number) });
    const code = await rig.control.otp(email);
    const wrong = code === '000000' ? '111111' : '000000';

    // The other window shows the boxes with the countdown from this send (one opened later
    // reads the stamp at once: the nine-minute case below).
    await digits(second.page, 'Code').waitFor();
    const [here, there] = [await countdown(page), await countdown(second.page)];
    expect(Math.abs(here - there)).toBeLessThanOrEqual(1);
    expect(there).toBeGreaterThan(20);
    expect((await rig.control.requests('/me/unlock-code')).length).toBe(1);
    await second.page.close();

    // A wrong code: the PIN dialog takes the first PIN, the server refuses the code.
    await digits(page, 'Code').pressSequentially(wrong);
    await newPinInDialog(page, '7013', 'Open sheet');
    await page.getByText('That code isn’t right. Check it and try again.').waitFor();
    await dialog(page).waitFor({ state: 'detached' });
    expect(await digits(page, 'Code').inputValue()).toBe('');
    expect(await countdown(page)).toBeGreaterThan(0);
    expect(await stamp(page)).not.toBeNull();
    expect(await unlocked(page, sheetId)).toBe(false);

    await digits(page, 'Code').fill(code);
    await expect.poll(() => dialog(page).getByRole('heading').innerText()).toBe('Set a lock PIN');
    await newPinInDialog(page, '7013', 'Open sheet');
    await expect.poll(() => unlocked(page, sheetId)).toBe(true);
    expect(await stamp(page)).toBeNull();
    expect((await rig.control.requests('/me/lock-pin')).map((r) => r.body)).toEqual([
      { pin: '7013', code: wrong },
      { pin: '7013', code },
    ]);
    await expectSheetUntouched(rig, first, sheetId);
    await expectNoSecrets(first, ['7013', code, wrong]);
    await page.context().close();
  });

  it('a stamp counts nine minutes, and only for its own address', async () => {
    const { token, email, sheetId } = await userWithSheet();
    const time = Date.UTC(2026, 2, 2, 15, 0, 0);
    const context = await rig.newContext();
    const first = await openLockedPage(rig, { token, sheetId, context, clock: { time } });
    await first.page.getByRole('button', { name: 'Unlock', exact: true }).click();
    await digits(first.page, 'Code').waitFor();
    const { email: stamped, at } = JSON.parse((await stamp(first.page))!);
    expect(stamped).toBe(email);
    expect(at - time).toBeGreaterThanOrEqual(0);
    expect(at - time).toBeLessThan(30_000);
    const shows = async (at: number) => {
      const opened = await openLockedPage(rig, { token, sheetId, context, clock: { time: at } });
      await opened.page
        .getByRole('button', { name: /^(Unlock|Resend)$/ })
        .or(digits(opened.page, 'Code'))
        .first()
        .waitFor();
      const boxes = (await digits(opened.page, 'Code').count()) === 1;
      await opened.page.close();
      return boxes ? 'code boxes' : 'Unlock';
    };
    expect(await shows(time + 8 * 60_000)).toBe('code boxes');
    expect(await shows(time + 9 * 60_000 + 1000)).toBe('Unlock');
    // A page showing the boxes keeps them, the wait long over.
    await first.page.clock.runFor(9 * 60_000 + 1000);
    await first.page.getByRole('button', { name: 'Resend' }).waitFor();
    expect(await digits(first.page, 'Code').count()).toBe(1);
    // A code sent to another address counts for nothing here.
    await first.page.evaluate(
      (at) => localStorage.setItem('vorlin.unlockCode', JSON.stringify({ email: 'someone@example.org', at })),
      time,
    );
    expect(await shows(time + 60_000)).toBe('Unlock');
    await context.close();
  });

  it('a failed send shows its error under "Unlock"; a send too soon starts the countdown from the server’s wait', async () => {
    const { token, sheetId } = await userWithSheet();
    const opened = await openLockedPage(rig, { token, sheetId });
    const { page } = opened;
    await rig.control.fault({ method: 'POST', path: '/me/unlock-code', status: 500, times: 1 });
    await page.getByRole('button', { name: 'Unlock', exact: true }).click();
    await page.getByText('Something went wrong. Try again.').waitFor();
    expect(await stamp(page)).toBeNull();
    await rig.control.fault({
      method: 'POST',
      path: '/me/unlock-code',
      status: 429,
      json: { error: { code: 'resend_too_soon' } },
      retryAfter: 12,
      times: 1,
    });
    await page.getByRole('button', { name: 'Unlock', exact: true }).click();
    await digits(page, 'Code').waitFor();
    expect(await countdown(page)).toBeLessThanOrEqual(12);
    expect(await countdown(page)).toBeGreaterThanOrEqual(10);
    expect(await page.getByRole('alert').count()).toBe(0);
    await page.context().close();
  });
});
