// What the tryouts share: a virtual display with a window manager, the app started by the
// README's commands with its page's text readable (the host's test mode), xdotool's keys and
// typing, screenshots, waiting for what a window shows, the sign-in codes of the local
// server's output and its REST API. Each tryout runs in a network namespace of its own
// (tryout.sh) because the local server takes localhost:8790.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const root = fileURLToPath(new URL('../../../', import.meta.url));
export const api = 'http://127.0.0.1:8790';
const here = fileURLToPath(new URL('./', import.meta.url));

export const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export function say(text: string): void {
  console.log(`tryout: ${text}`);
}

/** Polls `check` until it answers something truthy. */
export async function until<T>(
  what: string,
  check: () => T | undefined | null | false,
  ms = 60_000,
  every = 150,
): Promise<T> {
  const end = Date.now() + ms;
  let last: unknown;
  for (;;) {
    try {
      const value = check();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}${last ? ` (${String(last)})` : ''}`);
    await sleep(every);
  }
}

/** One tryout's folder (build/tryout/<name>, emptied first), its children and its display. */
export class Tryout {
  readonly out: string;
  readonly env: NodeJS.ProcessEnv;
  private readonly children: ChildProcess[] = [];
  private shots = 0;

  constructor(name: string) {
    this.out = `${root}build/tryout/${name}`;
    rmSync(this.out, { recursive: true, force: true });
    mkdirSync(this.out, { recursive: true });
    this.env = { ...process.env, NO_AT_BRIDGE: '1' };
  }

  /** Keeps a child to stop (its whole process group) at the end. */
  keep(child: ChildProcess): ChildProcess {
    this.children.push(child);
    return child;
  }

  /** A virtual display with openbox managing its windows. */
  async display(): Promise<void> {
    const xvfb = this.keep(
      spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
        stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
        detached: true,
      }),
    );
    const number = await new Promise<string>((resolve) =>
      (xvfb.stdio[3] as NodeJS.ReadableStream).once('data', (data) => resolve(String(data).trim())),
    );
    this.env.DISPLAY = `:${number}`;
    this.keep(spawn('openbox', ['--sm-disable'], { env: this.env, stdio: 'ignore', detached: true }));
    await until('the window manager', () =>
      execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: this.env, encoding: 'utf8' }).includes(
        'window id',
      ),
    );
  }

  /** The whole screen as build/tryout/<name>/NN-<step>.png. */
  shot(step: string): string {
    const file = `${this.out}/${String(++this.shots).padStart(2, '0')}-${step}.png`;
    execFileSync('/usr/bin/python3', [`${here}screenshot.py`, file], { env: this.env });
    say(`screenshot ${file}`);
    return file;
  }

  /** A numbered file name for a screenshot taken some other way (a browser's). */
  shotFile(step: string): string {
    return `${this.out}/${String(++this.shots).padStart(2, '0')}-${step}.png`;
  }

  xdo(...args: (string | number)[]): string {
    return execFileSync('xdotool', args.map(String), { env: this.env, encoding: 'utf8' }).trim();
  }

  /**
   * Stops the children and waits (10 s at most) until they are gone: `run.sh` stops its
   * local server only on its way out, and with its output pipes already closed by this
   * process's exit it would die of SIGPIPE first and leave the server running.
   */
  async stop(): Promise<void> {
    const gone = this.children.map((child) =>
      child.exitCode !== null || child.signalCode !== null
        ? Promise.resolve()
        : new Promise<void>((resolve) => child.once('exit', () => resolve())),
    );
    for (const child of this.children.reverse()) {
      try {
        if (child.pid) process.kill(-child.pid, 'SIGTERM');
      } catch {
        child.kill('SIGTERM');
      }
    }
    await Promise.race([Promise.all(gone), sleep(10_000)]);
  }

  /** Runs the tryout's steps; on a failure, last screenshots (`onFailure` adds its own) and exit code 1. */
  async run(steps: () => Promise<void>, onFailure?: () => Promise<void>): Promise<void> {
    for (const signal of ['SIGINT', 'SIGTERM'] as const)
      process.once(signal, () => {
        void this.stop().then(() => process.exit(1));
      });
    try {
      await steps();
      say('done: every step passed');
    } catch (error) {
      console.error(error);
      try {
        this.shot('failure');
        await onFailure?.();
      } catch {
        // Nothing more to show.
      }
      process.exitCode = 1;
    } finally {
      await this.stop();
    }
    // The dev server of the Chromium tryout leaves handles open after it closed.
    process.exit();
  }
}

/** What one app window shows: its address and the visible text of its page. */
export interface PageText {
  address: string;
  text: string;
  /** The focused element's label or text; null when nothing has the focus. */
  focus: string | null;
  /** The focused element's aria-checked, if it has one. */
  checked: string | null;
}

/**
 * A copy of the app started by one of the README's commands (`./scripts/run.sh`, or its
 * `--second` form), in test mode with a driver that never finishes, so that the host keeps
 * the main window's address and text in a file.
 */
export class App {
  window = '';
  output = '';
  readonly pageFile: string;

  constructor(
    private readonly tryout: Tryout,
    readonly name: string,
    private readonly args: string[] = [],
    private readonly extraEnv: NodeJS.ProcessEnv = {},
  ) {
    this.pageFile = `${tryout.out}/${name}-page.json`;
  }

  /** Starts the command and waits for its main window, placed at `x`. */
  async start(x: number, until_ms = 900_000): Promise<void> {
    const before = new Set(this.windows());
    const run = this.tryout.keep(
      spawn(`${root}scripts/run.sh`, this.args, {
        env: {
          ...this.tryout.env,
          ...this.extraEnv,
          VORLIN_TEST_DRIVER: `${here}idle-driver.js`,
          VORLIN_TEST_PAGE_TEXT: this.pageFile,
        },
        cwd: root,
        detached: true,
      }),
    );
    const log = `${this.tryout.out}/${this.name}.log`;
    const keep = (data: Buffer) => {
      this.output += String(data);
      writeFileSync(log, this.output);
    };
    run.stdout?.on('data', keep);
    run.stderr?.on('data', keep);
    run.on('exit', (code) => say(`${this.name}: ${this.args.join(' ') || 'run.sh'} ended (${code})`));
    this.window = await until(
      `${this.name}'s main window`,
      () => this.windows().find((id) => !before.has(id)),
      until_ms,
    );
    this.tryout.xdo('windowsize', this.window, 950, 1040);
    this.tryout.xdo('windowmove', this.window, x, 0);
    await this.sees(/Continue with email|Sheets/, 'the first page', 60_000);
  }

  private windows(): string[] {
    try {
      return this.tryout.xdo('search', '--onlyvisible', '--name', '^Vorlin$').split('\n').filter(Boolean);
    } catch {
      return [];
    }
  }

  page(): PageText {
    return JSON.parse(readFileSync(this.pageFile, 'utf8')) as PageText;
  }

  /** Waits until the page shows the text (and, if given, the address matches). */
  async sees(
    text: string | RegExp,
    what = String(text),
    ms = 20_000,
    address?: RegExp,
    every?: number,
  ): Promise<PageText> {
    const found = (page: PageText) =>
      (typeof text === 'string' ? page.text.includes(text) : text.test(page.text)) &&
      (!address || address.test(page.address));
    try {
      return await until(
        `${this.name} to show ${what}`,
        () => {
          const page = this.page();
          return found(page) && page;
        },
        ms,
        every,
      );
    } catch (error) {
      let shown = '';
      try {
        const page = this.page();
        shown = `\n${this.name} shows ${page.address}:\n${page.text.slice(0, 3000)}`;
      } catch {
        // No page yet.
      }
      throw new Error(`${(error as Error).message}${shown}`);
    }
  }

  /** Waits until the page no longer shows the text. */
  async gone(text: string, ms = 20_000): Promise<void> {
    await until(`${this.name} to stop showing ${text}`, () => !this.page().text.includes(text), ms);
  }

  /** The sheet id of the address, once the window shows a sheet. */
  async sheetId(): Promise<string> {
    return until(`${this.name} on a sheet`, () => /#\/sheets\/([\w-]+)/.exec(this.page().address)?.[1]);
  }

  focus(): void {
    this.tryout.xdo('windowactivate', '--sync', this.window);
  }

  /** Key presses (xdotool names: "Tab", "ctrl+n", "shift+Tab") in this window, in turn. */
  async keys(...names: string[]): Promise<void> {
    this.focus();
    for (const name of names) {
      this.tryout.xdo('key', '--clearmodifiers', name);
      await sleep(200);
    }
  }

  async type(text: string): Promise<void> {
    this.focus();
    this.tryout.xdo('type', '--delay', 40, text);
    await sleep(250);
  }

  /** Waits until the focus is on the element whose label or text is `label`. */
  async focused(label: string, ms = 10_000): Promise<void> {
    await until(`${this.name}'s focus on “${label}”`, () => this.page().focus === label, ms);
  }

  /** Presses Tab until the focus is on the element whose label or text is `label`. */
  async tabTo(label: string, max = 40): Promise<void> {
    for (let n = 0; n < max; n++) {
      if (this.page().focus === label) return;
      await this.keys('Tab');
      await sleep(250);
    }
    throw new Error(`${this.name}: Tab never reached “${label}” (focus: ${this.page().focus})`);
  }

  /** Tabs to the button (or other control) named `label` and presses Enter on it. */
  async press(label: string): Promise<void> {
    await this.tabTo(label);
    await this.keys('Return');
  }

  /** Clicks at a point of the window (window coordinates). */
  async click(x: number, y: number): Promise<void> {
    this.focus();
    this.tryout.xdo('mousemove', '--window', this.window, x, y);
    await sleep(100);
    this.tryout.xdo('click', 1);
    await sleep(250);
  }

  /** The newest six-digit code this run's output printed for the address since `mark`. */
  async codeFor(email: string, mark: number): Promise<string> {
    return until(`the code for ${email}`, () => {
      const lines = this.output.slice(mark).split('\n');
      const line = lines.filter((l) => l.includes(email) && /\b\d{6}\b/.test(l)).at(-1);
      return line && /\b(\d{6})\b/.exec(line)?.[1];
    });
  }
}

/** A call to the local server's REST API. */
export async function call(token: string | null, method: string, path: string, body?: unknown): Promise<any> {
  const answer = await fetch(`${api}/api${path}`, {
    method,
    headers: { ...(token && { authorization: `Bearer ${token}` }), 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await answer.text();
  if (!answer.ok) throw new Error(`${method} ${path}: ${answer.status} ${text}`);
  return text ? JSON.parse(text) : undefined;
}

/** gnome-keyring's Secret Service on this session's bus, unlocked, prompting nobody. */
export async function keyring(tryout: Tryout): Promise<void> {
  const quiet = { ...tryout.env };
  delete quiet.DISPLAY;
  const daemon = tryout.keep(
    spawn('gnome-keyring-daemon', ['--replace', '--foreground', '--unlock', '--components=secrets'], {
      env: quiet,
      stdio: ['pipe', 'ignore', 'ignore'],
      detached: true,
    }),
  );
  daemon.stdin?.end('tryout');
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
      { env: tryout.env, encoding: 'utf8' },
    ).includes('true'),
  );
}

/** The sign-in token an app on this session's bus keeps in the keychain, once it is there. */
export function keptToken(env: NodeJS.ProcessEnv): string | undefined {
  return (
    execFileSync('secret-tool', ['lookup', 'service', 'com.yuxo.vorlin', 'account', 'session'], {
      env,
      encoding: 'utf8',
    }).trim() || undefined
  );
}

/** Folders of its own for a person (HOME and the XDG ones) under the tryout's folder. */
export function personalFolders(tryout: Tryout, name: string): NodeJS.ProcessEnv {
  const home = `${tryout.out}/${name}-home`;
  const env: NodeJS.ProcessEnv = {
    HOME: home,
    XDG_DATA_HOME: `${home}/.local/share`,
    XDG_STATE_HOME: `${home}/.local/state`,
    XDG_CONFIG_HOME: `${home}/.config`,
    XDG_CACHE_HOME: `${home}/.cache`,
    XDG_RUNTIME_DIR: `${home}/run`,
  };
  for (const dir of Object.values(env)) mkdirSync(dir as string, { recursive: true, mode: 0o700 });
  return env;
}

/**
 * Signs a new user in by e-mail (the code from the server's output) and goes through
 * onboarding by keyboard, as a new user would: profile, currency (kept), the tour to its
 * end, which opens the first sheet.
 */
export async function signUp(
  tryout: Tryout,
  app: App,
  server: App,
  person: { email: string; name: string; username: string },
): Promise<void> {
  await app.sees('Continue with email', 'the welcome page');
  tryout.shot(`${app.name}-welcome`);
  // Continue with Apple, with Google, with email.
  await app.keys('Tab', 'Tab', 'Tab', 'Return');
  await app.sees('Continue with email', 'the e-mail step');
  await sleep(600);
  const mark = server.output.length;
  await app.type(person.email);
  await app.keys('Return');
  const code = await server.codeFor(person.email, mark);
  await app.sees(person.email, 'the code step');
  tryout.shot(`${app.name}-code`);
  await app.type(code);
  await app.sees('Set up your profile', 'the profile step', 30_000, /onboarding\/profile/);
  await sleep(800);
  tryout.shot(`${app.name}-profile`);
  // The name field has the focus; what is prefilled is replaced.
  await app.keys('ctrl+a');
  await app.type(person.name);
  await app.keys('Tab', 'ctrl+a');
  await app.type(person.username);
  await app.sees('Available', 'the username available');
  tryout.shot(`${app.name}-profile-filled`);
  await app.keys('Return');
  await app.sees('Currency and units', 'the currency step', 20_000, /onboarding\/currency/);
  await sleep(500);
  tryout.shot(`${app.name}-currency`);
  await app.press('Continue');
  await app.sees('Next', 'the tour', 20_000, /onboarding\/features/);
  tryout.shot(`${app.name}-tour`);
  await app.keys('Right', 'Right', 'Right');
  await app.sees('Start using Vorlin', 'the tour’s last slide');
  await app.press('Start using Vorlin');
  await app.sheetId();
  await sleep(1500);
  tryout.shot(`${app.name}-first-sheet`);
}

/**
 * The owner: folders of their own, the keyring and the display, then `./scripts/run.sh`
 * (which builds what changed and starts the local server) with its window at the left.
 */
export async function startOwner(tryout: Tryout): Promise<App> {
  Object.assign(tryout.env, personalFolders(tryout, 'owner'));
  say('starting the keyring and the display');
  await keyring(tryout);
  await tryout.display();
  say('building and starting ./scripts/run.sh');
  const owner = new App(tryout, 'owner');
  await owner.start(0);
  return owner;
}

/** With the caret in a sheet's text: three lines, and their answers beside them. */
export async function typeBudget(app: App): Promise<PageText> {
  await app.type('rent 1200 EUR');
  await app.keys('Return');
  await app.type('food 300 EUR');
  await app.keys('Return');
  await app.type('sum in CAD');
  const shown = await app.sees(/sum in CAD\s*[\d,]+\.\d\d CAD/, 'the three lines with their answers');
  await app.sees(/rent 1200 EUR\s*1,200\.00 EUR/, 'the first line’s answer');
  await app.sees(/food 300 EUR\s*300\.00 EUR/, 'the second line’s answer');
  return shown;
}
