// The welcome page in Chromium against the local server in test mode: e-mail sign-in with the
// code the server e-mailed, its failures, and Apple and Google through the rig's sign-in sheet
// and the local test identity provider. After every flow, storage (but the test Platform's own
// "test." keys), the console and the address are swept for the secrets it handled.
import { createHash } from 'node:crypto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { errorMessages, fallbackMessage } from '../../sync/errorMessages.ts';
import type { SignInSheetStep } from '../../testing/rig.ts';
import { appRigForFile } from '../../testing/appRigForFile.ts';

const rig = appRigForFile({ clear: false });

const sendPath = '/auth/email-otp/send-verification-otp';
const signInPath = '/auth/sign-in/email-otp';
const socialPath = '/auth/sign-in/social';
const network = errorMessages.network!;

interface Opened {
  page: Page;
  console: string[];
}
let opened: Opened[] = [];

beforeEach(async () => {
  await rig.control.reset();
  await rig.control.clearFaults();
  await rig.control.clearRequests();
  rig.idp.authorizations.length = 0;
  rig.idp.exchanges.length = 0;
  opened = [];
});

/** Everything of the flow that must stay secret: tokens, codes, the verifier and the raw nonce. */
async function secretsOfTheFlow(): Promise<string[]> {
  const secrets: string[] = [];
  for (const r of await rig.control.requests(signInPath)) secrets.push((r.body as { otp: string }).otp);
  for (const r of await rig.control.requests(socialPath)) {
    const body = r.body as { idToken: { token: string; nonce: string }; authorizationCode?: string };
    secrets.push(body.idToken.token, body.idToken.nonce);
    if (body.authorizationCode) secrets.push(body.authorizationCode);
  }
  for (const e of rig.idp.exchanges) secrets.push(e.code!, e.code_verifier!);
  for (const { page } of opened)
    secrets.push(...[await page.evaluate(() => localStorage.getItem('test.token'))].filter((t) => t !== null));
  return secrets.filter((s) => s.length >= 6);
}

/** What the page kept or showed: storage but the test Platform's keys, IndexedDB, the address. */
function keptByPage(page: Page): Promise<string> {
  return page.evaluate(async () => {
    const out: string[] = [location.href];
    for (const store of [localStorage, sessionStorage])
      for (const key of Object.keys(store)) if (!key.startsWith('test.')) out.push(key, store.getItem(key) ?? '');
    for (const { name } of await indexedDB.databases()) {
      if (!name) continue;
      const db = await new Promise<IDBDatabase>((resolve, reject) => {
        const open = indexedDB.open(name);
        open.onsuccess = () => resolve(open.result);
        open.onerror = () => reject(open.error);
      });
      for (const storeName of db.objectStoreNames) {
        const all = await new Promise<unknown[]>((resolve) => {
          const request = db.transaction(storeName).objectStore(storeName).getAll();
          request.onsuccess = () => resolve(request.result);
          request.onerror = () => resolve([]);
        });
        out.push(name, storeName, JSON.stringify(all));
      }
      db.close();
    }
    return out.join('\n');
  });
}

afterEach(async () => {
  const secrets = await secretsOfTheFlow();
  for (const { page, console } of opened) {
    const seen = [await keptByPage(page), ...console].join('\n');
    for (const secret of secrets) expect(seen, 'a secret was kept or printed').not.toContain(secret);
    expect(rig.pageErrors(page)).toEqual([]);
    await page.context().close();
  }
});

async function openWelcome(options: { clock?: boolean; path?: string } = {}): Promise<Page> {
  const page = await rig.openApp(await rig.newContext(), {
    token: null,
    path: options.path ?? '/welcome',
    clock: options.clock,
  });
  const printed: string[] = [];
  page.on('console', (message) => printed.push(message.text()));
  opened.push({ page, console: printed });
  await rig.modules(page, { session: '/sync/signInSession.ts', hints: '/account/signin/hints.ts' });
  // The state changes in order, each with how many tokens the Platform had saved by then.
  await page.evaluate(() => {
    const w = window as unknown as { __states: unknown[]; __modules: any };
    w.__states = [];
    w.__modules.session.onAuthState((state: string) =>
      w.__states.push({ state, saved: window.__platform!.log.filter((c) => c.member === 'token.save').length }),
    );
  });
  await page.getByRole('heading', { name: 'A notepad that does the maths' }).waitFor();
  return page;
}

const authState = (page: Page) => page.evaluate(() => (window as any).__modules.session.authState() as string);
const states = (page: Page) => page.evaluate(() => (window as any).__states as { state: string; saved: number }[]);
const storedToken = (page: Page) => page.evaluate(() => localStorage.getItem('test.token'));
const hints = (page: Page) => page.evaluate(() => (window as any).__modules.hints.getSignInHints());
const alertText = (page: Page) => page.getByRole('alert').innerText();
const codeField = (page: Page) => page.getByLabel(/^Code, \d of 6 digits entered$/);
const emailField = (page: Page) => page.getByRole('textbox', { name: 'Email' });
const sendButton = (page: Page) => page.getByRole('button', { name: 'Send code' });

async function signedIn(page: Page): Promise<void> {
  await page.waitForFunction(() => (window as any).__modules.session.authState() === 'signedIn');
}

/** Opens the dialog, types the address and sends the code; waits for the code step. */
async function toCodeStep(page: Page, typed: string): Promise<void> {
  await page.getByRole('button', { name: 'Continue with email' }).click();
  await emailField(page).fill(typed);
  await sendButton(page).click();
  await page.getByRole('heading', { name: 'Check your email' }).waitFor();
}

/** The seconds the countdown under the boxes shows. */
async function secondsLeft(page: Page): Promise<number> {
  const line = page.getByText(/^Didn’t get it\? Resend in 0:\d\d$/);
  return Number((await line.innerText()).slice(-2));
}

async function realCode(email: string): Promise<string> {
  return rig.control.otp(email);
}

const otherThan = (code: string) => (code === '000000' ? '111111' : '000000');

/** Tries a code for an address straight at the server, past the page. */
async function tryCode(email: string, otp: string): Promise<number> {
  const res = await fetch(rig.server.apiBase + signInPath, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, otp }),
  });
  await res.text();
  return res.status;
}

describe('e-mail sign-in', () => {
  it('a signed-out window lands on the welcome page', async () => {
    const page = await openWelcome({ path: '/sheets' });
    await page.waitForFunction(() => location.hash === '#/welcome');
    expect(await page.getByRole('button', { name: 'Continue with email' }).isEnabled()).toBe(true);
  });

  it('" Ann@Example.org " goes out as "ann@example.org"; its code signs in, the token saved first', async () => {
    const page = await openWelcome();
    await toCodeStep(page, ' Ann@Example.org ');
    expect((await rig.control.requests(sendPath)).map((r) => r.body)).toEqual([
      { email: 'ann@example.org', type: 'sign-in' },
    ]);
    // The field drops the blanks around an address itself; the capitals stay as typed.
    expect(await page.getByText('We sent a 6-digit code to').textContent()).toBe(
      'We sent a 6-digit code to Ann@Example.org.',
    );
    expect(await codeField(page).evaluate((f) => f === document.activeElement)).toBe(true);

    const code = await realCode('ann@example.org');
    await page.keyboard.type(code);
    await signedIn(page);
    const token = await storedToken(page);
    expect(token).toMatch(/.{20,}/);
    expect((await rig.control.requests(signInPath)).map((r) => r.body)).toEqual([
      { email: 'ann@example.org', otp: code },
    ]);
    // Saved through the Platform before the state turned "signedIn".
    expect(await states(page)).toEqual([{ state: 'signedIn', saved: 1 }]);
    expect(await rig.platformLog(page, 'token.save')).toEqual([{ member: 'token.save', args: [token] }]);
    expect(await hints(page)).toEqual({});
    // The gate leaves "/welcome" for whichever of its pages the table holds; nothing else is drawn.
    expect(['#/welcome', '#/onboarding/profile']).toContain(await page.evaluate(() => location.hash));
  });

  it('a token the Platform fails to save leaves the user signed out with the network sentence', async () => {
    const page = await openWelcome();
    await toCodeStep(page, 'bo@example.org');
    await rig.answer(page, 'token.save', { error: 'the keyring is locked' });
    await page.keyboard.type(await realCode('bo@example.org'));
    await page.getByRole('alert').waitFor();
    expect(await alertText(page)).toBe(network);
    expect(await authState(page)).toBe('signedOut');
    expect(await storedToken(page)).toBeNull();
    expect(await codeField(page).inputValue()).toBe('');
  });
});

type Failure = [
  what: string,
  sentence: string,
  /** Done before the code is typed (the code step is open). */
  setUp: (email: string) => Promise<void>,
  /** The code typed: the right one unless this gives another. */
  code?: (right: string) => string,
];

describe('e-mail sign-in failures, each with its sentence', () => {
  it.each<Failure>([
    ['a wrong code (INVALID_OTP)', errorMessages.INVALID_OTP!, async () => {}, otherThan],
    [
      'too many wrong tries (TOO_MANY_ATTEMPTS)',
      errorMessages.TOO_MANY_ATTEMPTS!,
      async (email) => {
        const wrong = otherThan(await realCode(email));
        for (let i = 0; i < 3; i++) expect(await tryCode(email, wrong)).toBe(400);
      },
    ],
    [
      'a code past its five minutes (OTP_EXPIRED)',
      errorMessages.OTP_EXPIRED!,
      async () => rig.moveServerClock(5 * 60_000 + 1000),
    ],
    [
      'rate_limited',
      errorMessages.rate_limited!,
      async () =>
        rig.control.fault({
          method: 'POST',
          path: signInPath,
          status: 429,
          json: { error: { code: 'rate_limited', message: 'Slow down' } },
          retryAfter: 60,
          times: 1,
        }),
    ],
    // Every time: the browser sends a request again once when a kept-open connection drops it.
    ['no answer', network, async () => rig.control.fault({ method: 'POST', path: signInPath, drop: true })],
    [
      'a body that is not JSON',
      network,
      async () =>
        rig.control.fault({
          method: 'POST',
          path: signInPath,
          status: 502,
          text: '<html>Bad gateway</html>',
          contentType: 'text/html',
          times: 1,
        }),
    ],
    [
      'another refusal',
      fallbackMessage,
      async () =>
        rig.control.fault({
          method: 'POST',
          path: signInPath,
          status: 500,
          json: { error: { code: 'internal', message: 'Oops' } },
          times: 1,
        }),
    ],
  ])('%s', async (_what, sentence, setUp, code = (right) => right) => {
    const email = 'cy@example.org';
    const page = await openWelcome({ clock: true });
    await toCodeStep(page, email);
    await setUp(email);
    await page.clock.runFor(5000);
    const before = await secondsLeft(page);
    expect(before).toBeLessThanOrEqual(25);
    await page.keyboard.type(code(await realCode(email)));
    await page.getByRole('alert').waitFor();
    expect(await alertText(page)).toBe(sentence);
    expect(await authState(page)).toBe('signedOut');
    // The boxes are emptied and bordered red, the field has the focus again, the countdown runs on.
    expect(await codeField(page).inputValue()).toBe('');
    expect(await codeField(page).evaluate((f) => f === document.activeElement)).toBe(true);
    const boxes = await page.locator('[data-box]').evaluateAll((all) => {
      // The destructive colour at 60 %, as the page draws it.
      const probe = document.createElement('div');
      probe.style.borderTop = '1px solid color-mix(in oklab, var(--destructive) 60%, transparent)';
      document.body.append(probe);
      const red = getComputedStyle(probe).borderTopColor;
      probe.remove();
      return all.map((b) => [b.textContent, getComputedStyle(b).borderTopColor === red]);
    });
    expect(boxes).toEqual(Array(6).fill(['', true]));
    const after = await secondsLeft(page);
    expect(after).toBeGreaterThan(0);
    expect(after).toBeLessThanOrEqual(before);
  });
});

describe('sending codes', () => {
  it('a first send answering resend_too_soon still opens the code step', async () => {
    const page = await openWelcome();
    expect(await tryCodeSend('dee@example.org')).toBe(200);
    await toCodeStep(page, 'dee@example.org');
    const [answer] = await rig.control.requests(sendPath);
    expect(answer).toBeDefined();
    expect(await page.getByText('Didn’t get it? Resend in 0:30').count()).toBe(1);
    expect(await page.getByRole('alert').count()).toBe(0);
  });

  it('counts down with the page clock to "Send a new code"; a send too soon says to wait; a send later starts again', async () => {
    const page = await openWelcome({ clock: true });
    await toCodeStep(page, 'eve@example.org');
    await page.getByText('Didn’t get it? Resend in 0:30').waitFor();
    for (const [ms, shown] of [
      [1000, '0:29'],
      [8000, '0:21'],
      [19_500, '0:01'],
    ] as const) {
      await page.clock.runFor(ms);
      await page.getByText(`Didn’t get it? Resend in ${shown}`).waitFor();
    }
    await page.clock.runFor(1000);
    const again = page.getByRole('button', { name: 'Send a new code' });
    await again.waitFor();
    // The page's clock ran on; the server's did not: to it the first code went out a moment ago.
    await again.click();
    await page.getByRole('alert').waitFor();
    expect(await alertText(page)).toBe(errorMessages.resend_too_soon);
    expect(await again.isVisible()).toBe(true);

    rig.moveServerClock(31_000);
    await again.click();
    await page.getByText('Didn’t get it? Resend in 0:30').waitFor();
    expect(await page.getByRole('alert').count()).toBe(0);
    expect((await rig.control.requests(sendPath)).map((r) => r.body)).toEqual(
      Array(3).fill({ email: 'eve@example.org', type: 'sign-in' }),
    );
  });

  it('a refused first send shows its sentence and stays on the address', async () => {
    const page = await openWelcome();
    await rig.control.fault({
      method: 'POST',
      path: sendPath,
      status: 429,
      json: { error: { code: 'rate_limited', message: 'Slow down' } },
      times: 1,
    });
    await page.getByRole('button', { name: 'Continue with email' }).click();
    await emailField(page).fill('fay@example.org');
    await page.keyboard.press('Enter');
    await page.getByRole('alert').waitFor();
    expect(await alertText(page)).toBe(errorMessages.rate_limited);
    expect(await page.getByRole('heading', { name: 'Continue with email' }).isVisible()).toBe(true);
  });
});

async function tryCodeSend(email: string): Promise<number> {
  const res = await fetch(rig.server.apiBase + sendPath, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, type: 'sign-in' }),
  });
  await res.text();
  return res.status;
}

describe('the e-mail dialog', () => {
  it('a pasted "12-34 56" checks at once; a seventh digit is dropped', async () => {
    const page = await openWelcome();
    await toCodeStep(page, 'gil@example.org');
    await rig.control.fault({ method: 'POST', path: signInPath, delayMs: 800, times: 1 });
    const code = await realCode('gil@example.org');
    const pasted = `${code.slice(0, 2)}-${code.slice(2, 4)} ${code.slice(4)}7`;
    // The whole text arrives in one change, as a paste does.
    await page.keyboard.insertText(pasted);
    await page.getByText('Checking…').waitFor();
    expect(await page.locator('[data-box]').allInnerTexts()).toEqual(code.split(''));
    expect(await codeField(page).isDisabled()).toBe(true);
    await signedIn(page);
    expect((await rig.control.requests(signInPath)).map((r) => (r.body as { otp: string }).otp)).toEqual([code]);
  });

  it('"Send code" stays disabled for an address without a point after "@" or with a blank inside', async () => {
    const page = await openWelcome();
    await page.getByRole('button', { name: 'Continue with email' }).click();
    expect(await sendButton(page).isDisabled()).toBe(true);
    for (const [typed, enabled] of [
      ['ann@example', false],
      ['ann @example.org', false],
      ['ann@exa mple.org', false],
      ['ann@@example.org', false],
      ['ann@example.org', true],
      ['  ANN@example.org  ', true],
    ] as const) {
      await emailField(page).fill(typed);
      expect(await sendButton(page).isEnabled(), typed).toBe(enabled);
      if (!enabled) await page.keyboard.press('Enter');
    }
    await page.waitForTimeout(200);
    expect(await rig.control.requests(sendPath)).toEqual([]);
    expect(await page.getByRole('heading', { name: 'Continue with email' }).isVisible()).toBe(true);
  });

  it('Escape goes from the code to the address (kept), then to the page; the overlay closes it too', async () => {
    const page = await openWelcome();
    await toCodeStep(page, 'hal@example.org');
    await page.keyboard.press('Escape');
    await page.getByRole('heading', { name: 'Continue with email' }).waitFor();
    expect(await emailField(page).inputValue()).toBe('hal@example.org');
    expect(await emailField(page).evaluate((f) => f === document.activeElement)).toBe(true);
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });

    await page.getByRole('button', { name: 'Continue with email' }).click();
    expect(await emailField(page).inputValue()).toBe('hal@example.org');
    await page.mouse.click(20, 400);
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    // "Use another email" goes back from the code as Escape does.
    await page.getByRole('button', { name: 'Continue with email' }).click();
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Check your email' }).waitFor();
    await page.getByRole('button', { name: 'Use another email' }).click();
    await page.getByRole('heading', { name: 'Continue with email' }).waitFor();
  });

  it('Terms and Privacy Policy open the product site through the Platform', async () => {
    const page = await openWelcome();
    await page.getByRole('button', { name: 'Terms' }).click();
    await page.getByRole('button', { name: 'Privacy Policy' }).click();
    expect((await rig.platformLog(page, 'openExternal')).map((c) => c.args)).toEqual([
      ['https://vorlin.yuxo.com/terms'],
      ['https://vorlin.yuxo.com/privacy'],
    ]);
  });
});

const sha256hex = (text: string) => createHash('sha256').update(text).digest('hex');
const dropState = (url: URL) => url.searchParams.delete('state');
const providerButton = (page: Page, provider: 'apple' | 'google') =>
  page.getByRole('button', { name: provider === 'apple' ? 'Continue with Apple' : 'Continue with Google' });

async function me(page: Page): Promise<{ user: { email: string }; signInWith: string[] }> {
  const token = await storedToken(page);
  const res = await fetch(`${rig.server.apiBase}/me`, { headers: { authorization: `Bearer ${token}` } });
  return res.json();
}

describe('Apple and Google', () => {
  it.each([
    ['apple', 'ann@example.org', { name: 'Ann Example' }],
    ['google', 'zoe@example.org', { name: 'Zoë Ray', picture: expect.stringMatching(/\/idp\/google\/picture\//) }],
  ] as const)('%s signs in end to end, with its hints', async (provider, email, expected) => {
    const page = await openWelcome();
    await providerButton(page, provider).click();
    await signedIn(page);
    const account = await me(page);
    expect(account.user.email).toBe(email);
    expect(account.signInWith).toEqual([provider]);
    expect(await hints(page)).toEqual(expected);
    expect(await states(page)).toEqual([{ state: 'signedIn', saved: 1 }]);
    // The provider got the digest of the nonce our server got.
    const [sent] = await rig.control.requests(socialPath);
    const raw = (sent!.body as { idToken: { nonce: string } }).idToken.nonce;
    expect(rig.idp.authorizations.map((a) => a.query.nonce)).toEqual([sha256hex(raw)]);
  });

  it('while one runs, all three buttons are disabled and the pressed one reads "Signing in…"', async () => {
    const page = await openWelcome();
    await rig.control.fault({ method: 'POST', path: socialPath, delayMs: 1500, times: 1 });
    await providerButton(page, 'google').click();
    await page.getByRole('button', { name: 'Signing in…' }).waitFor();
    const buttons = await page
      .locator('main button')
      .evaluateAll((all) => all.slice(0, 3).map((b) => [b.textContent, (b as HTMLButtonElement).disabled]));
    expect(buttons).toEqual([
      ['Continue with Apple', true],
      ['Signing in…', true],
      ['Continue with email', true],
    ]);
    await signedIn(page);
  });

  it.each<['apple' | 'google', string, SignInSheetStep]>([
    ['apple', 'a closed sheet', { close: true }],
    ['google', 'a closed sheet', { close: true }],
    ['apple', 'user_cancelled_authorize', { press: 'Cancel' }],
    ['google', 'access_denied', { press: 'Cancel' }],
  ])('%s: %s shows nothing and gives the buttons back', async (provider, _what, step) => {
    const page = await openWelcome();
    rig.signInSheet(page, step);
    await providerButton(page, provider).click();
    await page.waitForFunction(() => window.__platform!.log.some((c) => c.member === 'authSession'));
    await page.getByRole('button', { name: 'Continue with email' }).and(page.locator(':enabled')).waitFor();
    expect(await providerButton(page, 'apple').isEnabled()).toBe(true);
    expect(await providerButton(page, 'google').isEnabled()).toBe(true);
    expect(await page.getByRole('alert').count()).toBe(0);
    expect(await rig.control.requests(socialPath)).toEqual([]);
    expect(await authState(page)).toBe('signedOut');
  });

  it.each<['apple' | 'google', string, SignInSheetStep, string]>([
    ['apple', 'another state', { press: 'Wrong state' }, network],
    ['google', 'another state', { press: 'Wrong state' }, network],
    ['apple', 'no state', { press: 'Continue', alter: dropState }, network],
    ['google', 'no state', { press: 'Continue', alter: dropState }, network],
    ['apple', 'a sheet that fails', { fail: 'the sign-in window could not open' }, network],
    ['apple', 'an unverified address', { press: 'Continue', fields: { email_verified: false } }, 'email_not_verified'],
    ['google', 'an unverified address', { press: 'Continue', fields: { email_verified: false } }, 'email_not_verified'],
    ['apple', 'no address', { press: 'Continue', fields: { email: '' } }, 'apple_no_email'],
  ])('%s: %s shows its sentence', async (provider, _what, step, expected) => {
    const page = await openWelcome();
    rig.signInSheet(page, step);
    await providerButton(page, provider).click();
    await page.getByRole('alert').waitFor();
    expect(await alertText(page)).toBe(errorMessages[expected] ?? expected);
    expect(await providerButton(page, provider).isEnabled()).toBe(true);
    expect(await authState(page)).toBe('signedOut');
    expect(await storedToken(page)).toBeNull();
    const toServer = await rig.control.requests(socialPath);
    expect(toServer).toHaveLength(expected === network ? 0 : 1);
    // The next attempt clears the sentence and signs in.
    await providerButton(page, provider).click();
    await signedIn(page);
    expect(await page.getByRole('alert').count()).toBe(0);
  });
});
