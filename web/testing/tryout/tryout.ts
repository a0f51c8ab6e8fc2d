// Tried as a new user would, by hand but scripted: the real app of ./scripts/run.sh on a
// virtual display with its local server, driven by xdotool (e-mail sign-in with the code
// from the server's output, onboarding, a new sheet with three lines), and a second person
// in Chromium through the test entry against the same server, who signs in with their own
// code and joins by pasting a share link (made through the REST API with the owner's
// account) into the palette. Each person then sees the other's lines and answers. Run by
// tryout.sh inside a network namespace of its own (the server takes localhost:8790);
// screenshots go to build/tryout/.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { createServer } from 'vite';
import { appAddress, passDropsOn, quietAboutDrops, rigPages } from '../../../../testing/rig.ts';

const root = fileURLToPath(new URL('../../../../../', import.meta.url));
const out = `${root}build/tryout`;
const api = 'http://127.0.0.1:8790';
mkdirSync(`${out}/home`, { recursive: true });
for (const dir of ['data', 'state', 'config', 'run', 'cache'])
  mkdirSync(`${out}/${dir}`, { recursive: true, mode: 0o700 });

const env: NodeJS.ProcessEnv = {
  ...process.env,
  HOME: `${out}/home`,
  XDG_DATA_HOME: `${out}/data`,
  XDG_STATE_HOME: `${out}/state`,
  XDG_CONFIG_HOME: `${out}/config`,
  XDG_CACHE_HOME: `${out}/cache`,
  XDG_RUNTIME_DIR: `${out}/run`,
};
const children: ChildProcess[] = [];
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
let shots = 0;

function say(text: string): void {
  console.log(`tryout: ${text}`);
}

function shot(name: string): void {
  const file = `${out}/${String(++shots).padStart(2, '0')}-${name}.png`;
  execFileSync('/usr/bin/python3', [fileURLToPath(new URL('./screenshot.py', import.meta.url)), file], { env });
  say(`screenshot ${file}`);
}

function xdo(...args: (string | number)[]): string {
  return execFileSync('xdotool', args.map(String), { env, encoding: 'utf8' }).trim();
}

async function until<T>(what: string, check: () => T | undefined | null | false, ms = 60_000): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    try {
      const value = check();
      if (value) return value;
    } catch {
      // Not yet.
    }
    if (Date.now() > end) throw new Error(`tryout: gave up waiting for ${what}`);
    await sleep(200);
  }
}

/** A virtual display with openbox managing its windows. */
async function display(): Promise<void> {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x900x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  children.push(xvfb);
  const number = await new Promise<string>((resolve) =>
    (xvfb.stdio[3] as NodeJS.ReadableStream).once('data', (data) => resolve(String(data).trim())),
  );
  env.DISPLAY = `:${number}`;
  children.push(spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' }));
  await until('the window manager', () =>
    execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env, encoding: 'utf8' }).includes('window id'),
  );
}

/** gnome-keyring's Secret Service on this session's bus, unlocked: the app keeps its token there. */
async function keyring(): Promise<void> {
  // Without a display: no prompt may appear.
  const quiet = { ...env };
  delete quiet.DISPLAY;
  execFileSync('gnome-keyring-daemon', ['--replace', '--daemonize', '--unlock', '--components=secrets'], {
    env: quiet,
    input: 'tryout',
  });
  await until('the Secret Service', () =>
    execFileSync(
      'gdbus',
      [
        'call',
        '--session',
        '--dest',
        'org.freedesktop.DBus',
        '--object-path',
        '/org/freedesktop/DBus',
        '--method',
        'org.freedesktop.DBus.NameHasOwner',
        'org.freedesktop.secrets',
      ],
      { env, encoding: 'utf8' },
    ).includes('true'),
  );
}

let serverLog = '';

/** ./scripts/run.sh: builds what changed, starts the local server and the app. */
async function runApp(): Promise<string> {
  const run = spawn(`${root}scripts/run.sh`, [], { env, cwd: root, detached: true });
  children.push(run);
  const keep = (data: Buffer) => {
    serverLog += String(data);
    writeFileSync(`${out}/run.log`, serverLog);
  };
  run.stdout?.on('data', keep);
  run.stderr?.on('data', keep);
  await until('the local server', () => serverLog.includes('Vorlin local server at'), 600_000);
  const window = await until(
    'the main window',
    () => xdo('search', '--onlyvisible', '--name', '^Vorlin$').split('\n')[0],
    120_000,
  );
  xdo('windowactivate', '--sync', window);
  xdo('windowsize', window, 1240, 860);
  return window;
}

/** The newest sign-in code the server printed for the address. */
async function codeFor(email: string, after: number): Promise<string> {
  return until(`the code for ${email}`, () => {
    const found = [...serverLog.slice(after).matchAll(/(\d{6})/g)].map((match) => match[1]);
    return serverLog.slice(after).includes(email) ? found.at(-1) : undefined;
  });
}

async function keys(...names: string[]): Promise<void> {
  for (const name of names) {
    xdo('key', '--clearmodifiers', name);
    await sleep(250);
  }
}

async function type(text: string): Promise<void> {
  xdo('type', '--delay', 60, text);
  await sleep(300);
}

async function call(token: string | null, method: string, path: string, body?: unknown): Promise<any> {
  const answer = await fetch(`${api}/api${path}`, {
    method,
    headers: { ...(token && { authorization: `Bearer ${token}` }), 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await answer.text();
  if (!answer.ok) throw new Error(`${method} ${path}: ${answer.status} ${text}`);
  return text ? JSON.parse(text) : undefined;
}

/** The sign-in token the app keeps in the keychain, once it is there. */
function keptToken(): string | undefined {
  return (
    execFileSync('secret-tool', ['lookup', 'service', 'com.yuxo.vorlin', 'account', 'session'], {
      env,
      encoding: 'utf8',
    }).trim() || undefined
  );
}

async function main(): Promise<void> {
  await keyring();
  await display();
  say('building and starting ./scripts/run.sh');
  const window = await runApp();
  await sleep(3000);
  shot('welcome');

  // The owner: the e-mailed code, then onboarding.
  const owner = 'olive@example.org';
  await keys('Tab', 'Tab', 'Tab', 'Return');
  await sleep(800);
  let mark = serverLog.length;
  await type(owner);
  await keys('Return');
  const code = await codeFor(owner, mark);
  await sleep(800);
  shot('code');
  await type(code);
  await until('the app signed in', keptToken, 30_000);
  await sleep(8000);
  shot('profile');
  await type('Olive Owner');
  await keys('Tab');
  await type('olive');
  await sleep(1500);
  shot('profile-filled');
  await keys('Tab', 'Return');
  await sleep(2500);
  shot('currency');
  for (let n = 0; n < 12; n++) await keys('Tab');
  await keys('Return');
  await sleep(2500);
  shot('tour');
  await keys('Escape');
  await sleep(2500);
  shot('signed-in');

  // New sheet, three lines.
  await keys('ctrl+n');
  await sleep(2500);
  await keys('Return');
  await type('rent 1200 EUR');
  await keys('Return');
  await type('food 300 EUR');
  await keys('Return');
  await type('sum in CAD');
  await sleep(1500);
  shot('owner-sheet');

  // The owner's account through the REST API (the app's session, from the keychain): the
  // sheet and a share link.
  const ownerApi = keptToken() as string;
  const sheet = ((await call(ownerApi, 'GET', '/sheets')).sheets as any[])[0];
  const link = await call(ownerApi, 'POST', `/sheets/${sheet.id}/links`, { role: 'editor' });
  say(`share link ${link.url}`);

  // The second person in Chromium through the test entry, against the same server.
  const vite = await createServer({
    configFile: `${root}vite.config.ts`,
    mode: 'test',
    customLogger: quietAboutDrops(),
    cacheDir: `${root}node_modules/.vite-tryout`,
    server: {
      host: '127.0.0.1',
      port: 0,
      hmr: false,
      watch: null,
      proxy: { '/api': { target: api, configure: passDropsOn } },
    },
    optimizeDeps: { entries: ['index.html', 'testing/main.ts'] },
    plugins: [rigPages(() => new URL(api))],
  });
  await vite.listen();
  const address = vite.httpServer?.address();
  const origin = `http://127.0.0.1:${typeof address === 'object' && address ? address.port : 0}`;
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
  const member = 'max@example.org';
  await page.getByRole('button', { name: 'Continue with email' }).click();
  await page.getByPlaceholder('you@example.com').fill(member);
  mark = serverLog.length;
  await page.keyboard.press('Enter');
  await page.keyboard.type(await codeFor(member, mark));
  await page.getByRole('textbox').first().waitFor();
  await page.waitForURL(/onboarding\/profile/);
  await page.keyboard.type('Max Member');
  await page.keyboard.press('Tab');
  await page.keyboard.type('max');
  await page.getByRole('button', { name: 'Continue' }).click();
  await page.waitForURL(/onboarding\/currency/);
  await page.getByRole('button', { name: 'Continue' }).click();
  await page.waitForURL(/onboarding\/features/);
  await page.getByRole('button', { name: 'Skip' }).click();
  await page.waitForURL(/#\/sheets/);
  await page.keyboard.press('Control+k');
  await page.keyboard.insertText(link.url);
  await page.getByText(/^Join “/).click();
  await page.locator('section[aria-label="Sheet"] .cm-content').waitFor();
  await page.locator('.cm-vorlin-answer').nth(2).waitFor();
  say(`the member sees: ${(await page.locator('.cm-vorlin-answer').allInnerTexts()).join(' | ')}`);
  await page.locator('section[aria-label="Sheet"] .cm-content').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('\ntaxi 40 CAD');
  await page.screenshot({ path: `${out}/${String(++shots).padStart(2, '0')}-member.png` });
  await sleep(2500);
  xdo('windowactivate', '--sync', window);
  shot('owner-sees-member');
  await keys('ctrl+End', 'Return');
  await type('total in EUR');
  await page.getByText('total in EUR').waitFor({ timeout: 20_000 });
  await sleep(1000);
  await page.screenshot({ path: `${out}/${String(++shots).padStart(2, '0')}-member-sees-owner.png` });
  say(`the member's answers now: ${(await page.locator('.cm-vorlin-answer').allInnerTexts()).join(' | ')}`);
  shot('owner-final');
  await browser.close();
  await vite.close();
}

main()
  .then(
    () => say('done'),
    (error) => {
      console.error(error);
      try {
        shot('failure');
      } catch {
        // No display to show.
      }
      process.exitCode = 1;
    },
  )
  .finally(() => {
    for (const child of children.reverse()) {
      try {
        if (child.pid) process.kill(-child.pid, 'SIGTERM');
      } catch {
        child.kill('SIGTERM');
      }
    }
  });
