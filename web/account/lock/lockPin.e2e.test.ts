// The lock PIN service in Chromium against the local server, through the locked sheet's PIN
// screen and the page's own service: the offline copy in the test Platform's keychain (shared
// by the context's pages and kept across reloads), its count of wrong tries, the server's limit, and two pages at once.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { appRigForFile } from '../../testing/appRigForFile.ts';
import {
  apiCall,
  digits,
  expectNoSecrets,
  lockedSheet,
  mountLocked,
  openLockedPage,
  unlocked,
} from '../locked/testing/lockedRig.ts';

const rig = appRigForFile();

const right = '1357';
const wrong = '2468';
const texts = {
  wrong: 'That PIN isn’t right.',
  offlineStopped: 'Too many wrong PINs. Connect to the internet to try again.',
  offline: 'Connect to the internet to use your PIN on this device.',
  stopped: 'Too many wrong PINs. Try again later, or reset it by email.',
};

interface Copy {
  v: number;
  userId: string;
  salt: string;
  hash: string;
  updatedAt: number;
  wrong: number;
}

const copyOf = async (page: Page): Promise<Copy | null> => {
  const text = await page.evaluate(() => window.__platform!.keychain.pinCopy());
  return text === null ? null : (JSON.parse(text) as Copy);
};

/** The server out of reach: the browser offline, and the PIN check dropped should anything get through. */
async function unreachable(page: Page): Promise<void> {
  await rig.control.fault({ method: 'POST', path: '/me/lock-pin/check', drop: true });
  await page.context().setOffline(true);
}

async function reachable(page: Page): Promise<void> {
  await page.context().setOffline(false);
  await rig.control.clearFaults();
}

/** Types a PIN on the screen and gives the sentence it answers with (none when it unlocked). */
async function tryPin(page: Page, sheetId: string, pin: string): Promise<string | null> {
  await digits(page, 'PIN').pressSequentially(pin);
  // The check has ended once the sheet is open or the digits are emptied for the next try.
  await expect
    .poll(async () => (await unlocked(page, sheetId)) || (await digits(page, 'PIN').inputValue()) === '')
    .toBe(true);
  if (await unlocked(page, sheetId)) return null;
  return page.getByRole('alert').innerText();
}

describe('the PIN copy in Chromium', () => {
  it('offline tries count in the copy, across a reload, until the server is reached again', async () => {
    const { token, user } = await rig.signedInUser();
    const sheetId = await lockedSheet(rig, token);
    let set: { lockPinUpdatedAt: number } | undefined;
    // The PIN set in this page writes the copy at once.
    const setHere = async (page: Page) => {
      await rig.modules(page, { lock: '/account/lock/lockPin.ts', cache: '/sync/cache.ts' });
      set = await page.evaluate(
        async ([id, pin]) => {
          const { lock, cache } = (window as any).__modules;
          const answer = await lock.lockPinService().set(id, { pin });
          await cache.queryClient.invalidateQueries({ queryKey: cache.queryKeys.me });
          return answer;
        },
        [user.id, right] as const,
      );
      await expect
        .poll(() => copyOf(page))
        .toMatchObject({ userId: user.id, updatedAt: set!.lockPinUpdatedAt, wrong: 0 });
    };
    const opened = await openLockedPage(rig, { token, sheetId, before: setHere });
    const { page } = opened;
    const again = () => mountLocked(rig, page, { token, sheetId });
    const first = (await copyOf(page))!;
    expect(await tryPin(page, sheetId, right)).toBeNull();
    await expect.poll(() => rig.platformLog(page, 'pinCopy.read')).not.toHaveLength(0);
    expect(await copyOf(page)).toEqual(first);
    expect(Object.keys(first)).toEqual(['v', 'userId', 'salt', 'hash', 'updatedAt', 'wrong']);
    expect(first.salt).toMatch(/^[0-9a-f]{32}$/);
    expect(first.hash).toMatch(/^[0-9a-f]{64}$/);

    // Out of reach: four misses, the fifth stops, and then even the right PIN.
    await page.evaluate(() => (window as any).__modules.locked.lockAllNow());
    await again();
    await unreachable(page);
    for (let miss = 1; miss <= 4; miss++) {
      expect(await tryPin(page, sheetId, wrong)).toBe(texts.wrong);
      expect((await copyOf(page))!.wrong).toBe(miss);
    }
    expect(await tryPin(page, sheetId, wrong)).toBe(texts.offlineStopped);
    expect(await tryPin(page, sheetId, right)).toBe(texts.offlineStopped);
    expect(await copyOf(page)).toEqual({ ...first, wrong: 5 });

    // A reload: the page and its modules load, then the network is gone again.
    await page.context().setOffline(false);
    await page.reload();
    await page.waitForFunction(() => window.__platform !== undefined);
    await again();
    await page.context().setOffline(true);
    expect(await tryPin(page, sheetId, right)).toBe(texts.offlineStopped);

    // Back in reach: the right PIN opens, the count goes to 0, salt and hash stay.
    await reachable(page);
    expect(await tryPin(page, sheetId, right)).toBeNull();
    await expect.poll(() => copyOf(page)).toEqual(first);
    await expectNoSecrets(opened, [right, wrong]);
    await page.context().close();
  });

  it('a PIN changed on another device: the first server check writes a new salt', async () => {
    const { token, user } = await rig.signedInUser();
    await apiCall(rig, token, 'PUT', '/me/lock-pin', { pin: right });
    const sheetId = await lockedSheet(rig, token);
    const { page } = await openLockedPage(rig, { token, sheetId });
    expect(await tryPin(page, sheetId, right)).toBeNull();
    await expect.poll(async () => (await copyOf(page))?.wrong).toBe(0);
    const before = (await copyOf(page))!;

    const other = await rig.control.user(user.email);
    const changed = await apiCall(rig, other.token, 'PUT', '/me/lock-pin', { pin: '8642', currentPin: right });
    await page.evaluate(() => (window as any).__modules.locked.lockAllNow());
    await mountLocked(rig, page, { token, sheetId });
    expect(await tryPin(page, sheetId, '8642')).toBeNull();
    await expect.poll(async () => (await copyOf(page))?.updatedAt).toBe(changed.lockPinUpdatedAt);
    const after = (await copyOf(page))!;
    expect(after.salt).not.toBe(before.salt);
    expect(after.hash).not.toBe(before.hash);
    await page.context().close();
  });

  it('a fresh keychain offline: the PIN can’t be used on this device', async () => {
    const { token } = await rig.signedInUser();
    await apiCall(rig, token, 'PUT', '/me/lock-pin', { pin: right });
    const sheetId = await lockedSheet(rig, token);
    const { page } = await openLockedPage(rig, { token, sheetId });
    await digits(page, 'PIN').waitFor();
    expect(await copyOf(page)).toBeNull();
    await unreachable(page);
    expect(await tryPin(page, sheetId, right)).toBe(texts.offline);
    expect(await copyOf(page)).toBeNull();
    await reachable(page);
    await page.context().close();
  });

  it('after five wrong PINs the server’s next refusal is its limit, with the wait from Retry-After', async () => {
    const { token, user } = await rig.signedInUser();
    await apiCall(rig, token, 'PUT', '/me/lock-pin', { pin: right });
    const sheetId = await lockedSheet(rig, token);
    const { page } = await openLockedPage(rig, { token, sheetId });
    for (let miss = 1; miss <= 5; miss++) expect(await tryPin(page, sheetId, wrong)).toBe(texts.wrong);
    expect(await tryPin(page, sheetId, right)).toBe(texts.stopped);
    await rig.modules(page, { lock: '/account/lock/lockPin.ts' });
    const result = await page.evaluate(([id, pin]) => (window as any).__modules.lock.lockPinService().check(id, pin), [
      user.id,
      right,
    ] as const);
    expect(result).toMatchObject({ ok: false, why: 'stopped' });
    expect(result.retryAfter).toBeGreaterThan(880);
    expect(result.retryAfter).toBeLessThanOrEqual(900);
    await page.context().close();
  });
});

describe('two pages offline at once', () => {
  it('count at most five misses in all, then both answer "offline_stopped"', async () => {
    const { token, user } = await rig.signedInUser();
    await apiCall(rig, token, 'PUT', '/me/lock-pin', { pin: right });
    const context = await rig.newContext();
    const pages = [
      await rig.openApp(context, { token, path: '/sheets' }),
      await rig.openApp(context, { token, path: '/sheets' }),
    ];
    for (const page of pages) await rig.modules(page, { lock: '/account/lock/lockPin.ts' });
    const check = (page: Page, pin: string, times: number) =>
      page.evaluate(
        async ([id, pin, times]) => {
          const service = (window as any).__modules.lock.lockPinService();
          // All at once: each check waits only for the shared lock, not for the one before.
          const results = await Promise.all(Array.from({ length: times }, () => service.check(id, pin)));
          return results.map((r: { ok: boolean; why?: string }) => (r.ok ? 'ok' : r.why!));
        },
        [user.id, pin, times] as const,
      );
    expect(await check(pages[0]!, right, 1)).toEqual(['ok']);
    await expect.poll(() => copyOf(pages[1]!)).toMatchObject({ wrong: 0 });

    await unreachable(pages[0]!);
    const answers = (await Promise.all(pages.map((page) => check(page, wrong, 5)))).flat();
    expect(answers.filter((why) => why === 'wrong')).toHaveLength(4);
    expect(answers.filter((why) => why === 'offline_stopped')).toHaveLength(6);
    expect((await copyOf(pages[0]!))!.wrong).toBe(5);
    for (const page of pages) expect(await check(page, right, 1)).toEqual(['offline_stopped']);
    await reachable(pages[0]!);
    await context.close();
  });
});
