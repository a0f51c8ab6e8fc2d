// Tried as a new user would, scripted: the app of ./scripts/run.sh on a virtual display with
// its local server, driven by xdotool (e-mail sign-in with the code from the server's output,
// onboarding, New sheet, three lines and their answers), and a second person in Chromium
// through the test entry against the same server, who signs in with their own code and joins
// by pasting into the palette a share link made through the REST API with the owner's
// account. Each then sees the other's lines and answers live. Every step waits for what it
// expects in the page's text before the next. Screenshots: build/tryout/sheet/.
import { execFileSync } from 'node:child_process';
import { chromium, type Page } from 'playwright-core';
import { appAddress, startRigDevServer } from '../rig.ts';
import { api, call, keptToken, say, signUp, sleep, startOwner, Tryout, typeBudget } from './lib.ts';

const tryout = new Tryout('sheet');
let memberShown: Page | undefined;

/** The member's page, in Chromium through the test entry (the rig's dev server) at the same server. */
async function memberPage(): Promise<{ page: Page; close(): Promise<void> }> {
  const { vite, origin } = await startRigDevServer({ api, cacheDir: '.vite-tryout' });
  const browser = await chromium.launch({
    executablePath: execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim(),
    headless: true,
  });
  const context = await browser.newContext({
    locale: 'en-US',
    timezoneId: 'America/Toronto',
    viewport: { width: 1240, height: 820 },
  });
  const page = await context.newPage();
  await page.goto(appAddress(origin, { path: '/welcome' }));
  return {
    page,
    close: async () => {
      await browser.close();
      await vite.close();
    },
  };
}

async function memberShot(page: Page, step: string): Promise<void> {
  const file = tryout.shotFile(step);
  await page.screenshot({ path: file });
  say(`screenshot ${file}`);
}

async function answers(page: Page): Promise<string> {
  return JSON.stringify(await page.locator('section[aria-label="Sheet"] .cm-content').innerText());
}

await tryout.run(
  async () => {
    const owner = await startOwner(tryout);

    // The owner: the e-mailed code, onboarding, then New sheet with three lines.
    await signUp(tryout, owner, owner, { email: 'olive@example.org', name: 'Olive Owner', username: 'olive' });
    const first = await owner.sheetId();
    await owner.keys('ctrl+n');
    await owner.sees(/./, 'a new sheet', 20_000, new RegExp(`#/sheets/(?!${first})[\\w-]+`));
    const sheetId = await owner.sheetId();
    await sleep(800);
    // The new sheet's title has the caret; Enter moves it into the sheet.
    await owner.keys('Return');
    const shown = await typeBudget(owner);
    say(`the owner's sheet: ${JSON.stringify(shown.text.slice(shown.text.indexOf('rent 1200')))}`);
    tryout.shot('owner-sheet');

    // The owner's account through the REST API (the app's session, from the keychain): a link.
    const ownerToken = keptToken(tryout.env);
    if (!ownerToken) throw new Error('the app kept no sign-in token in the keychain');
    const link = await call(ownerToken, 'POST', `/sheets/${sheetId}/links`, { role: 'editor' });
    say(`share link ${link.url}`);

    // The second person in Chromium: their own code, onboarding, the link pasted into the palette.
    const member = await memberPage();
    const { page } = member;
    memberShown = page;
    const email = 'max@example.org';
    await page.getByRole('button', { name: 'Continue with email' }).click();
    await page.getByPlaceholder('you@example.com').fill(email);
    const mark = owner.output.length;
    await page.keyboard.press('Enter');
    const code = await owner.codeFor(email, mark);
    await page.getByLabel(/^Code, 0 of 6 digits entered/).waitFor();
    await page.keyboard.type(code);
    await page.waitForURL(/onboarding\/profile/);
    await page.keyboard.press('Control+a');
    await page.keyboard.type('Max Member');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Control+a');
    await page.keyboard.type('max');
    await page.getByText('Available').waitFor();
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.waitForURL(/onboarding\/currency/);
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.waitForURL(/onboarding\/features/);
    await page.getByRole('button', { name: 'Skip' }).click();
    await page.waitForURL(/#\/sheets\//);
    await page.keyboard.press('Control+k');
    await page.keyboard.insertText(link.url);
    await page.getByText(/^Join “/).waitFor();
    await memberShot(page, 'member-palette');
    await page.getByText(/^Join “/).click();
    await page.waitForURL(new RegExp(`#/sheets/${sheetId}`));
    const editor = page.locator('section[aria-label="Sheet"] .cm-content');
    await editor.waitFor();
    await page.getByText('sum in CAD').waitFor();
    await page.locator('.cm-vorlin-answer').nth(2).waitFor();
    say(`the member sees: ${await answers(page)}`);
    await memberShot(page, 'member-joined');

    // Both ways, live: the member's line in the owner's window, the owner's in the member's.
    await editor.click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type('\ntaxi 40 CAD');
    await owner.sees(/taxi 40 CAD[^\n]*40\.00 CAD/, 'the member’s line with its answer');
    tryout.shot('owner-sees-member');
    await owner.keys('ctrl+End', 'Return');
    await owner.type('50 EUR in CAD');
    await owner.sees(/50 EUR in CAD[^\n]*[\d,]+\.\d\d CAD/, 'the owner’s new line with its answer');
    const line = page.locator('.cm-line', { hasText: '50 EUR in CAD' });
    await line.waitFor({ timeout: 10_000 });
    await line.locator('.cm-vorlin-answer').waitFor({ timeout: 10_000 });
    say(`the member's lines now: ${await answers(page)}`);
    await memberShot(page, 'member-sees-owner');
    tryout.shot('owner-final');
    await member.close();
  },
  async () => {
    if (memberShown) await memberShot(memberShown, 'member-failure');
  },
);
