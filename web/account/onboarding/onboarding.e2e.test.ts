// Onboarding in Chromium against the local server: where the gate sends a new user, the
// profile step's prefill and username checks, the Google picture, the currency step and
// the feature tour.
import { beforeEach, describe, expect, it } from 'vitest';
import type { BrowserContext, FileChooser, Page } from 'playwright-core';
import { type OpenAppOptions } from '../../testing/rig.ts';
import { appRigForFile } from '../../testing/appRigForFile.ts';

const rig = appRigForFile();
let context: BrowserContext;

beforeEach(async () => {
  await context?.close();
  context = await rig.newContext();
});

const profilePath = '/onboarding/profile';
const currencyPath = '/onboarding/currency';
const featuresPath = '/onboarding/features';

/** A new user, signed in with an e-mailed code as the welcome page does it: their bearer token. */
async function emailedCodeUser(email: string): Promise<string> {
  const post = async (path: string, body: unknown) => {
    const answer = await fetch(rig.server.apiBase + path, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(body),
    });
    if (!answer.ok) throw new Error(`${path}: ${answer.status} ${await answer.text()}`);
    return answer.json() as Promise<{ token?: string }>;
  };
  await post('/auth/email-otp/send-verification-otp', { email, type: 'sign-in' });
  const { token } = await post('/auth/sign-in/email-otp', { email, otp: await rig.control.otp(email) });
  return token!;
}

let emails = 0;
const freshEmail = (local = 'new') => `${local}${++emails}@example.org`;

const hashPath = (page: Page) => page.evaluate(() => location.hash.slice(1));
const waitForPath = (page: Page, path: string) =>
  page.waitForFunction((p) => location.hash === `#${p}`, path, { timeout: 10_000 });

async function open(options: OpenAppOptions & { path: string }): Promise<Page> {
  const page = await rig.openApp(context, options);
  await page.waitForFunction(() => document.getElementById('root')?.childElementCount);
  return page;
}

/** Signs in with Google in the page (the test identity provider's page answered in Node) as the welcome page does. */
async function googleSignIn(page: Page, fields: Record<string, string | boolean>): Promise<void> {
  rig.signInSheet(page, { press: 'Continue', fields });
  await rig.modules(page, {
    social: '/account/signin/social.ts',
    hints: '/account/signin/hints.ts',
    session: '/sync/signInSession.ts',
  });
  await page.evaluate(async () => {
    const { social, hints, session } = (window as any).__modules;
    const result = await social.socialSignIn('google');
    hints.setSignInHints(result.hints);
    await session.beginSession(result.token, result.user);
    // On to the signed-in pages, whose gate sends a new user to the profile step.
    location.hash = '#/';
  });
}

/**
 * Waits until the page has run the work React queued for its last event (effects are flushed
 * through a message port, which the test clock does not drive), so clock steps start after it.
 */
const settled = (page: Page) =>
  page.evaluate(
    () =>
      new Promise<void>((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(null);
      }),
  );
const usernameField = (page: Page) => page.getByLabel('Username', { exact: true });
const nameField = (page: Page) => page.getByLabel('Display name', { exact: true });
const continueButton = (page: Page) => page.getByRole('button', { name: 'Continue' });
const usernameQuestions = async () =>
  (await rig.control.requests()).filter((r) => r.path.startsWith('/usernames/')).map((r) => r.path.slice(11));

describe('the gate on the onboarding steps', () => {
  it('takes a new user to the profile step from every path, the other steps included', async () => {
    const token = await emailedCodeUser(freshEmail());
    for (const path of ['/sheets', currencyPath, featuresPath, '/', '/trash']) {
      const page = await open({ token, path });
      await waitForPath(page, profilePath);
      await page.getByText('Set up your profile').waitFor();
      await page.close();
    }
  });

  it('with a username saved, other paths lead to the currency step while the tour and profile steps stay', async () => {
    const { token } = await rig.signedInUser({ email: freshEmail(), name: 'Ann', preferences: false });
    const page = await open({ token, path: '/sheets' });
    await waitForPath(page, currencyPath);
    await page.getByText('Currency and units').waitFor();
    for (const [path, heading] of [
      [featuresPath, 'Adds up as you type'],
      [profilePath, 'Set up your profile'],
    ] as const) {
      await page.evaluate((p) => (location.hash = `#${p}`), path);
      await page.getByText(heading).waitFor();
      await page.waitForTimeout(300);
      expect(await hashPath(page)).toBe(path);
    }
  });

  it('under "/onboarding" the palette and the settings dialog are not drawn; the PIN dialog host is', async () => {
    const { token } = await rig.signedInUser({ email: freshEmail() });
    const page = await open({ token, path: '/nowhere' });
    await page.getByText('There’s nothing at this address.').waitFor();
    // Stand-ins for the overlays, which enter with their own screens.
    await rig.modules(page, { gate: '/screens/app/AuthGate.tsx' });
    await page.evaluate(() => {
      const overlays = (window as any).__modules.gate.appOverlays;
      overlays.CommandPalette = () => '[palette]';
      overlays.SettingsDialog = () => '[settings]';
      overlays.PinDialogHost = () => '[pin]';
    });
    const drawn = async (path: string, text: string) => {
      await page.evaluate((p) => (location.hash = `#${p}`), path);
      await page.getByText(text).first().waitFor();
      return page.evaluate(() =>
        ['[palette]', '[settings]', '[pin]'].filter((t) => document.body.innerText.includes(t)),
      );
    };
    expect(await drawn(featuresPath, 'Adds up as you type')).toEqual(['[pin]']);
    expect(await drawn(currencyPath, 'Currency and units')).toEqual(['[pin]']);
    expect(await drawn('/elsewhere', 'There’s nothing at this address.')).toEqual(['[palette]', '[settings]', '[pin]']);
  });
});

describe('the profile step', () => {
  it.each([
    ['Top.Hat-2@example.org', 'tophat2'],
    ['x7f2k9@privaterelay.appleid.com', ''],
  ])('an address %s prefills the username "%s"', async (email, username) => {
    const page = await open({ token: await emailedCodeUser(email), path: profilePath });
    await page.getByText('Set up your profile').waitFor();
    await expect.poll(() => usernameField(page).inputValue()).toBe(username);
    // The display name starts from the record and has the focus.
    expect(await nameField(page).inputValue()).not.toBe('');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('id'))).toBe(
      await nameField(page).getAttribute('id'),
    );
  });

  it('a Google sign-in puts the first free of the name and its variants over the e-mail guess', async () => {
    // "zoeray" belongs to someone else already.
    await rig.signedInUser({ email: freshEmail('other'), username: 'zoeray' });
    await rig.control.clearRequests();
    const page = await open({ token: null, path: '/' });
    await googleSignIn(page, { email: 'zoe.g1@example.org', picture: false });
    await waitForPath(page, profilePath);
    await expect.poll(() => usernameField(page).inputValue()).toMatch(/^zoeray[1-9]\d$/);
    const chosen = await usernameField(page).inputValue();
    expect(await nameField(page).inputValue()).toBe('Zoë Ray');
    // Asked in order: the name, then the variant (besides the field's own checks).
    const asked = (await usernameQuestions()).filter((name) => name.startsWith('zoeray'));
    expect(asked.slice(0, 2)).toEqual(['zoeray', chosen]);
    await page.getByText('Available').waitFor();
  });

  it('a username the user typed stays when the free one is found later', async () => {
    await rig.control.fault({ method: 'GET', path: '/usernames/zoeray', delayMs: 1500, times: 1 });
    const page = await open({ token: null, path: '/' });
    await googleSignIn(page, { email: 'zoe.g2@example.org', picture: false });
    await waitForPath(page, profilePath);
    await usernameField(page).fill('mychoice');
    await expect.poll(usernameQuestions, { timeout: 5000 }).toContainEqual(expect.stringMatching(/^zoeray\d\d$/));
    await page.waitForTimeout(400);
    expect(await usernameField(page).inputValue()).toBe('mychoice');
  });

  it('lowers capitals and drops other characters; two characters decide nothing', async () => {
    const page = await open({ token: await emailedCodeUser(freshEmail()), path: profilePath });
    await usernameField(page).fill('');
    await usernameField(page).pressSequentially('Ann.Lee-X 9');
    expect(await usernameField(page).inputValue()).toBe('annleex9');
    await page.getByText('Available').waitFor();
    await usernameField(page).fill('ab');
    await page.waitForTimeout(500);
    expect(await continueButton(page).isDisabled()).toBe(true);
    expect(await page.getByText(/^(Available|Taken)$/).count()).toBe(0);
    expect(await page.getByText('Friends write @ab to say you paid. Letters, numbers and _ only.').count()).toBe(1);
  });

  it('shows "Taken" for another’s username and "Available" at once for the user’s own', async () => {
    await rig.signedInUser({ email: freshEmail('holder'), username: 'heldname' });
    const { token } = await rig.signedInUser({ email: freshEmail(), username: 'mine_1', preferences: false });
    const page = await open({ token, path: profilePath });
    await page.getByText('Available').waitFor();
    expect(await usernameField(page).inputValue()).toBe('mine_1');
    expect(await usernameQuestions()).toEqual([]);
    await usernameField(page).fill('heldname');
    await page.getByText('Taken').waitFor();
    expect(await continueButton(page).isDisabled()).toBe(true);
  });

  it('asks 250 ms after the last key, and a slow "taken" for an older text never replaces a newer answer', async () => {
    const page = await open({ token: await emailedCodeUser(freshEmail()), path: profilePath, clock: true });
    await usernameField(page).fill('');
    // The page's time stands still from here but for the steps below.
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    await rig.control.clearRequests();
    await rig.signedInUser({ email: freshEmail('holder'), username: 'olda' });
    await rig.control.fault({ method: 'GET', path: '/usernames/olda', delayMs: 1500, times: 1 });
    for (const key of 'old') {
      await usernameField(page).press(key);
      await settled(page);
      await page.clock.runFor(100);
    }
    await usernameField(page).press('a');
    await settled(page);
    await page.clock.runFor(249);
    expect(await usernameQuestions()).toEqual([]);
    await page.clock.runFor(1);
    await expect.poll(usernameQuestions).toEqual(['olda']);
    // While "olda" is on its way, the field moves on and its own answer comes first.
    await usernameField(page).press('b');
    await settled(page);
    await page.clock.runFor(250);
    await expect.poll(usernameQuestions).toEqual(['olda', 'oldab']);
    await page.getByText('Available').waitFor();
    await page.waitForTimeout(1800);
    expect(await page.getByText('Taken').count()).toBe(0);
    expect(await page.getByText('Available').count()).toBe(1);
  });

  it('a failed check leaves Continue enabled; the server’s refusals show under the field', async () => {
    await rig.signedInUser({ email: freshEmail('holder'), username: 'claimed' });
    const page = await open({ token: await emailedCodeUser(freshEmail()), path: profilePath });
    await rig.control.fault({ method: 'GET', path: '/usernames/claimed', status: 500 });
    await usernameField(page).fill('claimed');
    await expect.poll(usernameQuestions).toContain('claimed');
    await page.waitForTimeout(300);
    expect(await continueButton(page).isEnabled()).toBe(true);
    await usernameField(page).press('Enter');
    await page.getByText('That username is taken.').waitFor();
    expect(await hashPath(page)).toBe(profilePath);
    await rig.control.fault({
      method: 'PATCH',
      path: '/me',
      status: 400,
      json: { error: { code: 'invalid_username', message: 'no' } },
      times: 1,
    });
    await continueButton(page).click();
    await page.getByText('Letters, numbers and _ only, 3 to 20 characters.').waitFor();
    // Once it goes through: the currency step, with the profile saved.
    await rig.control.clearFaults();
    await usernameField(page).fill('unclaimed');
    await nameField(page).fill('  Ann Lee ');
    await continueButton(page).click();
    await waitForPath(page, currencyPath);
    const saved = (await rig.control.requests('/me')).filter((r) => r.method === 'PATCH').at(-1);
    expect(saved?.body).toEqual({ name: 'Ann Lee', username: 'unclaimed' });
  });
});

describe('the photo on the profile step', () => {
  let page: Page;
  const toasts = () => page.locator('[data-sonner-toast]').allInnerTexts();
  const avatarUploads = async () => (await rig.control.requests('/me/avatar')).filter((r) => r.method === 'PUT');

  beforeEach(async () => {
    page = await open({ token: await emailedCodeUser(freshEmail()), path: profilePath });
    await page.getByText('Set up your profile').waitFor();
  });

  async function choose(button: string, files: Parameters<FileChooser['setFiles']>[0] | null) {
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: button }).click();
    const opened = await chooser;
    expect(await opened.element().getAttribute('accept')).toBe('image/*');
    if (files === null) await opened.element().dispatchEvent('cancel');
    else await opened.setFiles(files);
  }

  it('a cancelled chooser changes nothing and shows nothing', async () => {
    await choose('Upload photo', null);
    await page.waitForTimeout(500);
    expect(await toasts()).toEqual([]);
    expect(await avatarUploads()).toEqual([]);
    expect(await page.locator('[data-slot="avatar"] img').count()).toBe(0);
  });

  it('a file the page cannot decode is a picture that can’t be used; a server failure keeps its sentence', async () => {
    await choose('Upload photo', { name: 'photo.png', mimeType: 'image/png', buffer: Buffer.from('not a picture') });
    await expect.poll(toasts).toEqual(['That picture can’t be used. Try another one.']);
    expect(await avatarUploads()).toEqual([]);
    await rig.control.fault({ method: 'PUT', path: '/me/avatar', status: 500, times: 1 });
    const png = await page.evaluate(async () => {
      const canvas = document.createElement('canvas');
      canvas.width = canvas.height = 40;
      const blob = await new Promise<Blob>((resolve) => canvas.toBlob((b) => resolve(b!), 'image/png'));
      return [...new Uint8Array(await blob.arrayBuffer())];
    });
    await choose('Choose a photo', { name: 'photo.png', mimeType: 'image/png', buffer: Buffer.from(png) });
    await expect.poll(toasts).toContain('Something went wrong. Try again.');
  });

  it('a chosen picture is uploaded as WebP and shows in the avatar', async () => {
    const png = await page.evaluate(async () => {
      const canvas = document.createElement('canvas');
      canvas.width = 640;
      canvas.height = 480;
      const context = canvas.getContext('2d')!;
      context.fillStyle = '#2a78d6';
      context.fillRect(0, 0, 640, 480);
      const blob = await new Promise<Blob>((resolve) => canvas.toBlob((b) => resolve(b!), 'image/png'));
      return [...new Uint8Array(await blob.arrayBuffer())];
    });
    await choose('Upload photo', { name: 'me.png', mimeType: 'image/png', buffer: Buffer.from(png) });
    const image = page.locator('[data-slot="avatar"] img');
    await image.waitFor();
    const [upload] = await avatarUploads();
    expect(upload?.headers['content-type']).toBe('image/webp');
    await expect
      .poll(() => image.evaluate((img: HTMLImageElement) => [img.complete, img.naturalWidth]))
      .toEqual([true, 512]);
    expect(await toasts()).toEqual([]);
  });
});

describe('the Google picture', () => {
  const pictureRequests: string[] = [];

  beforeEach(() => {
    pictureRequests.length = 0;
    context.on('request', (request) => {
      if (request.url().includes('/idp/google/picture/')) pictureRequests.push(request.url());
    });
  });

  it('becomes the avatar of a user without one, once per visit: a 512 × 512 WebP of at most 512 KiB', async () => {
    const page = await open({ token: null, path: '/' });
    await googleSignIn(page, { email: 'zoe.p1@example.org', picture: true });
    await waitForPath(page, profilePath);
    const image = page.locator('[data-slot="avatar"] img');
    await image.waitFor();
    const uploads = (await rig.control.requests('/me/avatar')).filter((r) => r.method === 'PUT');
    expect(uploads).toHaveLength(1);
    expect(pictureRequests).toHaveLength(1);
    expect(pictureRequests[0]).toMatch(/=s512-c$/);
    // What the server now serves, decoded back in the page.
    const src = await image.getAttribute('src');
    const served = await fetch(src!);
    expect(served.headers.get('content-type')).toBe('image/webp');
    const bytes = new Uint8Array(await served.arrayBuffer());
    expect(bytes.byteLength).toBeLessThanOrEqual(524_288);
    expect(Buffer.from(bytes.slice(0, 4)).toString()).toBe('RIFF');
    expect(Buffer.from(bytes.slice(8, 12)).toString()).toBe('WEBP');
    const size = await page.evaluate(
      async (list) => {
        const bitmap = await createImageBitmap(new Blob([new Uint8Array(list)], { type: 'image/webp' }));
        return [bitmap.width, bitmap.height];
      },
      [...bytes],
    );
    expect(size).toEqual([512, 512]);
    // The record changed (its avatar), the step did not import again.
    await page.waitForTimeout(500);
    expect(pictureRequests).toHaveLength(1);
  });

  it.each([
    ['answers 404', 'fulfil'],
    ['fails', 'abort'],
  ])('a download that %s changes nothing and shows nothing', async (_name, how) => {
    const page = await open({ token: null, path: '/' });
    await page.route('**/idp/google/picture/**', (route) =>
      how === 'abort' ? route.abort() : route.fulfill({ status: 404, body: 'gone' }),
    );
    await googleSignIn(page, { email: `zoe.${how}@example.org`, picture: true });
    await waitForPath(page, profilePath);
    await expect.poll(() => pictureRequests.length).toBe(1);
    await page.waitForTimeout(800);
    expect((await rig.control.requests('/me/avatar')).filter((r) => r.method === 'PUT')).toEqual([]);
    expect(await page.locator('[data-sonner-toast]').count()).toBe(0);
    expect(await page.locator('[data-slot="avatar"] img').count()).toBe(0);
    expect(await page.locator('[data-slot="avatar"]').innerText()).toBe('Z');
  });
});

describe('the currency step', () => {
  let page: Page;
  const samples = () => page.locator('[data-slot="samples"] > div').allInnerTexts();

  beforeEach(async () => {
    const { token } = await rig.signedInUser({ email: freshEmail(), preferences: false });
    page = await open({ token, path: currencyPath });
    await page.getByText('Currency and units').waitFor();
  });

  async function pick(menu: string, option: string) {
    await page.getByRole('button', { name: menu, exact: true }).click();
    await page.getByRole('menuitemradio', { name: option, exact: true }).click();
  }

  it('writes the samples in the chosen number format and units', async () => {
    // The device's region (en-US): dollars and the imperial system.
    expect(await samples()).toEqual([
      'lunch 18.50 + 12% (tip)\n20.72 USD',
      '10 ft × 15 ft\n150 sq ft',
      '50 mi in 1.5 h\n33.33 mph',
    ]);
    await pick('Length and area', 'm, cm');
    await pick('Distance', 'km');
    for (const [format, first, second] of [
      ['1 234,56', 'lunch 18,50 + 12% (tip)\n20,72 USD', '3,2 m × 4,5 m\n14,4 m²'],
      ['1.234,56', 'lunch 18,50 + 12% (tip)\n20,72 USD', '3,2 m × 4,5 m\n14,4 m²'],
      ['1,234.56', 'lunch 18.50 + 12% (tip)\n20.72 USD', '3.2 m × 4.5 m\n14.4 m²'],
    ]) {
      await pick('Number format', format!);
      expect((await samples()).slice(0, 2)).toEqual([first, second]);
    }
    await pick('Number format', '1.234,56');
    await pick('Length and area', 'ft, in');
    expect((await samples())[1]).toBe('10 ft × 15 ft\n150 sq ft');
  });

  it('Continue saves only the currency, units and number format, tracks "signed_up" and opens the tour', async () => {
    await pick('Weight', 'kg');
    await continueButton(page).click();
    await waitForPath(page, featuresPath);
    const [saved] = (await rig.control.requests('/me/preferences')).filter((r) => r.method === 'PATCH');
    expect(saved?.body).toEqual({
      currency: 'USD',
      units: {
        distance: 'imperial',
        length: 'imperial',
        weight: 'metric',
        volume: 'imperial',
        temperature: 'imperial',
      },
      numberFormat: '1,234.56',
    });
    await expect
      .poll(async () =>
        (await rig.control.requests('/i')).flatMap((r) => (r.body as { events: Array<{ name: string }> }).events),
      )
      .toContainEqual(expect.objectContaining({ name: 'signed_up' }));
  });

  it('a refusal shows a toast and stays; Back goes to the profile step', async () => {
    await rig.control.fault({ method: 'PATCH', path: '/me/preferences', status: 500, times: 1 });
    await continueButton(page).click();
    await page.getByText('Something went wrong. Try again.').waitFor();
    expect(await hashPath(page)).toBe(currencyPath);
    expect(await continueButton(page).isEnabled()).toBe(true);
    await page.getByRole('button', { name: 'Back' }).click();
    await waitForPath(page, profilePath);
  });
});

describe('the feature tour', () => {
  let page: Page;
  const title = () => page.locator('h1').innerText();

  beforeEach(async () => {
    const { token } = await rig.signedInUser({ email: freshEmail() });
    page = await open({ token, path: featuresPath });
    await page.getByText('Adds up as you type').waitFor();
  });

  it('moves with the arrow keys between the first and the last slide', async () => {
    const back = page.getByRole('button', { name: 'Back' }).last();
    expect(await back.isDisabled()).toBe(true);
    expect(await page.getByRole('img', { name: 'Step 3 of 3' }).count()).toBe(1);
    const titles: string[] = [];
    for (let k = 0; k < 5; k++) {
      await page.keyboard.press('ArrowRight');
      titles.push(await title());
    }
    expect(titles).toEqual([
      'Units, money and time',
      'Work on it together',
      'Split and settle up',
      'Split and settle up',
      'Split and settle up',
    ]);
    expect(await page.getByRole('button', { name: 'Next' }).count()).toBe(0);
    await page.getByRole('button', { name: 'Start using Vorlin' }).waitFor();
    await page.keyboard.press('ArrowLeft');
    expect(await title()).toBe('Work on it together');
    // The device named as the Platform names it.
    await page.getByText('Send a link and edit the same sheet at once, from a test rig or a phone.').waitFor();
    for (let k = 0; k < 4; k++) await page.keyboard.press('ArrowLeft');
    expect(await title()).toBe('Adds up as you type');
    expect(await back.isDisabled()).toBe(true);
  });

  it.each([
    ['Skip', false],
    ['Start using Vorlin', true],
  ])('"%s" opens a new sheet with first = true', async (button, toTheEnd) => {
    if (toTheEnd) for (let k = 0; k < 3; k++) await page.getByRole('button', { name: 'Next' }).click();
    await page.getByRole('button', { name: button }).click();
    await page.waitForFunction(() => location.hash.startsWith('#/sheets/'));
    const [, id, search] = /^\/sheets\/([0-9a-f-]{36})\?(.*)$/.exec(await hashPath(page)) ?? [];
    expect(search).toBe('first=true');
    await expect
      .poll(async () => (await rig.control.requests('/sheets')).filter((r) => r.method === 'POST').map((r) => r.body))
      .toEqual([expect.objectContaining({ id })]);
  });
});
