// The end-to-end rig of the front end: the project's Vite config in mode "test" serving the
// test entry (the app's page over the test Platform) with "/api" (HTTP and the live sockets) proxied
// to the local server in test mode and "/idp" to the local test identity provider, so the page
// reaches both at its own origin; and Debian's Chromium through playwright-core, in en-US and
// America/Toronto. Later screens test through it:
//
//   const rig = await startAppRig();
//   const { token } = await rig.signedInUser();
//   const page = await rig.openApp(await rig.newContext(), { token, path: '/sheets', flags: { glass: true } });
//   await rig.platformLog(page);              // the test Platform's recorded calls
//   await rig.control.fault({ method: 'GET', path: '/me', status: 500 });
//   rig.moveServerClock(5 * 60_000);          // the server's clock only
//   await page.clock.runFor(4000);            // with openApp's `clock` option
import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { request as httpRequest, ServerResponse, type IncomingMessage } from 'node:http';
import type { Duplex } from 'node:stream';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { createLogger, createServer, type Plugin, type ViteDevServer } from 'vite';
import type { RunningServer } from '../../server/src/server.ts';
import { startTestModeServer } from '../../server/src/test-controls.ts';
import { startTestIdp, type TestIdp } from '../../server/src/testing/idp.ts';
import { pressOnSheet, type SheetStep } from '../account/signin/testing/sheetStep.ts';
import { control, type Control } from '../sync/testing/control.ts';
import type { PlatformCall, ScriptedAnswer } from './platform.ts';
import { signInSheetBinding, storageKeys } from './platform.ts';

export type { PlatformCall, ScriptedAnswer };

const projectRoot = fileURLToPath(new URL('../../', import.meta.url));

/** The test entry (the app's own page, its script swapped for the test one) and a blank page. */
export const appPath = '/testing/app.html';
const testEntry = '/testing/main.ts';
export const blankPath = '/__blank';

export interface Viewport {
  width: number;
  height: number;
}

export const defaultViewport: Viewport = { width: 1240, height: 820 };

export interface OpenAppOptions {
  /** Stored as the signed-in token before the page loads; null removes it; absent keeps what is stored. */
  token?: string | null;
  /** The route, e.g. "/sheets/abc?first=true" (kept in the address's fragment). */
  path?: string;
  /** The test Platform's flags: a sheet window (`mainWindow: false`), a translucent one, no updater, print windows as popups. */
  flags?: { mainWindow?: boolean; glass?: boolean; updates?: boolean; printWindows?: boolean };
  viewport?: Viewport;
  /** Installs Playwright's clock before the page loads (its time: now unless given). */
  clock?: boolean | { time: number | Date };
  /** Waits until the test Platform is in place (true unless said otherwise). */
  wait?: boolean;
  /** Stand-in pages fill the shell's routes that have no page yet (`stubPages.tsx`). */
  stubPages?: boolean;
  /** A test page at the sheet's route (`actionsTestPage.tsx`), stand-ins in the shell's other empty routes. */
  testPage?: 'sheetActions';
}

/** What the person does in the next web sign-in sheet of a page (`authSession`). */
export type SignInSheetStep = SheetStep;

export interface SignedInUserOptions {
  email?: string;
  name?: string;
  /** null leaves the profile unset (onboarding's first step). */
  username?: string | null;
  /** false leaves the preferences unsaved (onboarding's currency step). */
  preferences?: boolean;
}

export interface AppRig {
  /** The dev server's origin: the page, "/api" and "/idp" are all here. */
  readonly origin: string;
  readonly browser: Browser;
  readonly server: RunningServer;
  readonly idp: TestIdp;
  /** The local server's test controls: users, codes, faults, the request log. */
  readonly control: Control;
  /** Moves the local server's clock on (codes expire, waits pass); it starts at the real time. */
  moveServerClock(ms: number): void;
  /** A new browsing context in en-US and America/Toronto. */
  newContext(options?: { viewport?: Viewport }): Promise<BrowserContext>;
  /** A user with a profile and saved preferences (unless told otherwise) and a session token. */
  signedInUser(options?: SignedInUserOptions): Promise<{ token: string; user: { id: string; email: string } }>;
  /** Calls the local server's API as the holder of the token; fails on an answer outside 2xx. */
  call(token: string, method: string, path: string, body?: unknown): Promise<any>;
  /** Opens the test entry in a new page of the context. */
  openApp(context: BrowserContext, options?: OpenAppOptions): Promise<Page>;
  /** The test Platform's recorded calls, all or of one member. */
  platformLog(page: Page, member?: string): Promise<PlatformCall[]>;
  /** Queues answers of a recorded member of the test Platform. */
  answer(page: Page, member: string, ...answers: ScriptedAnswer[]): Promise<void>;
  /**
   * Imports the page's own modules (the instances the app runs) and puts each on
   * `window.__modules[name]`, for page functions to call: `{ toast: '/ui/toast.tsx' }`.
   */
  modules(page: Page, paths: Record<string, string>): Promise<void>;
  /**
   * Queues what the person does in the page's next web sign-in sheets, one step per sheet; with
   * none queued a sheet presses Continue. The sheet runs the test identity provider's pages
   * in Node and answers the callback address into the scheme, as the host's sheet does.
   */
  signInSheet(page: Page, ...steps: SignInSheetStep[]): void;
  /** Uncaught errors of the pages opened with openApp, in order. */
  pageErrors(page: Page): string[];
  stop(): Promise<void>;
}

function chromiumPath(): string {
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

/** Waits for a signed-in route's page: a list page's header, a sheet's own page, or a stand-in page. */
export async function waitForShellPage(page: Page): Promise<void> {
  await page.locator('main header, section[aria-label="Sheet"], [data-testid="stub-page"]').first().waitFor();
}

/** The address of a test page: flags in the query, the route in the fragment. */
export function appAddress(
  origin: string,
  options: Pick<OpenAppOptions, 'path' | 'flags' | 'stubPages' | 'testPage'> = {},
): string {
  const query = new URLSearchParams();
  const { mainWindow, glass, updates, printWindows } = options.flags ?? {};
  if (mainWindow === false) query.set('main', '0');
  if (glass) query.set('glass', '1');
  if (printWindows) query.set('printWindows', '1');
  if (updates === false) query.set('updates', '0');
  if (options.testPage) query.set('pages', options.testPage);
  else if (options.stubPages) query.set('pages', 'stub');
  const search = query.size > 0 ? `?${query}` : '';
  return `${origin}${appPath}${search}#${options.path ?? '/'}`;
}

/**
 * Forwards a live socket's opening to the local server. A browser can set no header on a
 * socket, so its token comes as the subprotocol "bearer.<token>": it goes on as the
 * Authorization header, and the proxy answers that subprotocol itself, so a server that is not
 * in test mode (and never reads it) works too. A refused opening is answered with its status.
 */
function forwardLiveSocket(target: URL, req: IncomingMessage, socket: Duplex, head: Buffer): void {
  const headers = { ...req.headers, host: target.host };
  const offered = String(headers['sec-websocket-protocol'] ?? '')
    .split(',')
    .map((p) => p.trim())
    .filter((p) => p !== '');
  const bearer = offered.find((p) => p.startsWith('bearer.'));
  if (bearer) {
    headers.authorization ??= `Bearer ${bearer.slice('bearer.'.length)}`;
    const rest = offered.filter((p) => p !== bearer);
    if (rest.length > 0) headers['sec-websocket-protocol'] = rest.join(', ');
    else delete headers['sec-websocket-protocol'];
  }
  const upstream = httpRequest({
    host: target.hostname,
    port: target.port,
    path: req.url,
    method: req.method,
    headers,
  });
  const drop = () => socket.destroy();
  socket.on('error', drop);
  upstream.on('error', drop);
  upstream.on('response', (answer) => {
    socket.end(
      `HTTP/1.1 ${answer.statusCode} ${answer.statusMessage}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`,
    );
    answer.resume();
  });
  upstream.on('upgrade', (answer, upSocket, upHead) => {
    const lines = [`HTTP/1.1 101 ${answer.statusMessage || 'Switching Protocols'}`];
    for (let i = 0; i < answer.rawHeaders.length; i += 2)
      lines.push(`${answer.rawHeaders[i]}: ${answer.rawHeaders[i + 1]}`);
    if (bearer && answer.headers['sec-websocket-protocol'] === undefined)
      lines.push(`Sec-WebSocket-Protocol: ${bearer}`);
    socket.write(`${lines.join('\r\n')}\r\n\r\n`);
    if (upHead.length > 0) socket.write(upHead);
    if (head.length > 0) upSocket.write(head);
    const close = () => {
      upSocket.destroy();
      socket.destroy();
    };
    upSocket.on('error', close);
    upSocket.on('close', close);
    socket.on('close', close);
    upSocket.pipe(socket);
    socket.pipe(upSocket);
  });
  upstream.end();
}

/**
 * A request the local server dropped is dropped for the page too, as no answer, instead of the
 * dev server's own 502 (which the page would read as a server's refusal).
 */
export function passDropsOn(proxy: {
  on(event: 'error', listener: (error: Error, req: unknown, res: unknown) => void): void;
}) {
  proxy.on('error', (_error, _req, res) => {
    if (res instanceof ServerResponse) res.socket?.destroy();
  });
}

/** The dev server's errors, but those of the requests the local server dropped on purpose. */
export function quietAboutDrops() {
  const logger = createLogger('error');
  const error = logger.error.bind(logger);
  logger.error = (message, options) => {
    if (!message.includes('http proxy error')) error(message, options);
  };
  return logger;
}

export function rigPages(apiTarget: () => URL): Plugin {
  return {
    name: 'vorlin-e2e-rig',
    configureServer(dev) {
      dev.middlewares.use(appPath, (req, res, next) => {
        readFile(`${projectRoot}web/index.html`, 'utf8')
          .then((page) =>
            dev.transformIndexHtml(req.url ?? appPath, page.replace('src="/main.ts"', `src="${testEntry}"`)),
          )
          .then((page) => {
            res.setHeader('content-type', 'text/html');
            res.end(page);
          }, next);
      });
      dev.middlewares.use(blankPath, (_req, res) => {
        res.setHeader('content-type', 'text/html');
        res.end('<!doctype html><html lang="en"><head><title>blank</title></head><body></body></html>');
      });
      dev.httpServer?.on('upgrade', (req: IncomingMessage, socket: Duplex, head: Buffer) => {
        if (req.url?.startsWith('/api/')) forwardLiveSocket(apiTarget(), req, socket, head);
      });
    },
  };
}

/**
 * The rig's dev server: the app's pages through the test entry, with /api (and /idp when
 * given) proxied to the servers at those addresses, on a free port of 127.0.0.1.
 */
export async function startRigDevServer(targets: {
  api: string;
  idp?: string;
  /** Its own cache of pre-bundled packages (under node_modules), apart from other dev servers of the tree. */
  cacheDir: string;
}): Promise<{ vite: ViteDevServer; origin: string }> {
  const apiTarget = new URL(targets.api);
  const vite = await createServer({
    configFile: `${projectRoot}vite.config.ts`,
    mode: 'test',
    customLogger: quietAboutDrops(),
    cacheDir: `${projectRoot}node_modules/${targets.cacheDir}`,
    server: {
      host: '127.0.0.1',
      port: 0,
      hmr: false,
      watch: null,
      proxy: {
        '/api': { target: targets.api, configure: passDropsOn },
        ...(targets.idp ? { '/idp': { target: targets.idp } } : {}),
      },
    },
    // Every package the pages import is found and pre-bundled before the first page loads,
    // so no page is reloaded halfway for a package found late.
    optimizeDeps: { entries: ['index.html', 'testing/main.ts', 'testing/**/*.html'] },
    plugins: [rigPages(() => apiTarget)],
  });
  await vite.listen();
  const address = vite.httpServer?.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return { vite, origin: `http://127.0.0.1:${port}` };
}

export async function startAppRig(): Promise<AppRig> {
  const idp = await startTestIdp({ host: '127.0.0.1', port: 0 });
  let serverClockAhead = 0;
  const server = await startTestModeServer({
    port: 0,
    dbPath: ':memory:',
    log: () => {},
    identity: idp.trust,
    now: () => Date.now() + serverClockAhead,
  });
  // Test files run side by side, one per worker: each worker pre-bundles into a cache of its own.
  const { vite, origin } = await startRigDevServer({
    api: server.url,
    idp: idp.url,
    cacheDir: `.vite-e2e-${process.env.VITEST_POOL_ID ?? '1'}`,
  });
  const browser = await chromium.launch({ executablePath: chromiumPath(), headless: true });
  const ctl = control(server);
  const errors = new WeakMap<Page, string[]>();
  const sheets = new WeakMap<Page, SignInSheetStep[]>();
  // The page's origin stands for both servers, as the proxy serves them.
  const route = (url: string): string => {
    if (url.startsWith(`${origin}/api/`)) return server.url + url.slice(origin.length);
    if (url.startsWith(`${origin}/idp/`)) return idp.url + url.slice(origin.length);
    return url;
  };
  /** One sheet: the callback address, null when closed, or the host's plain failure text. */
  async function runSheet(page: Page, url: string, scheme: string): Promise<string | null | { error: string }> {
    const step = sheets.get(page)?.shift() ?? { press: 'Continue' };
    if ('close' in step) return null;
    if ('fail' in step) return { error: step.fail };
    return pressOnSheet(step, url, scheme, route);
  }
  let users = 0;

  async function api(method: string, path: string, token: string, body?: unknown): Promise<unknown> {
    const res = await fetch(server.apiBase + path, {
      method,
      headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${text}`);
    return text ? JSON.parse(text) : undefined;
  }

  const rig: AppRig = {
    origin,
    browser,
    server,
    idp,
    control: ctl,
    moveServerClock: (ms) => {
      serverClockAhead += ms;
    },
    newContext: (options = {}) =>
      browser.newContext({
        locale: 'en-US',
        timezoneId: 'America/Toronto',
        viewport: options.viewport ?? defaultViewport,
      }),
    call: (token, method, path, body) => api(method, path, token, body),
    async signedInUser(options = {}) {
      users += 1;
      const email = options.email ?? `user${users}@example.org`;
      const { token, user } = await ctl.user(email, options.name ?? `User ${users}`);
      const username = options.username === undefined ? `user${users}` : options.username;
      if (username !== null) await api('PATCH', '/me', token, { username });
      if (options.preferences !== false) await api('PATCH', '/me/preferences', token, { currency: 'CAD' });
      return { token, user };
    },
    async openApp(context, options = {}) {
      const page = await context.newPage();
      const pageErrors: string[] = [];
      errors.set(page, pageErrors);
      page.on('pageerror', (error) => pageErrors.push(String(error)));
      sheets.set(page, []);
      await page.exposeFunction(signInSheetBinding, (url: string, scheme: string) => runSheet(page, url, scheme));
      if (options.viewport) await page.setViewportSize(options.viewport);
      if (options.token !== undefined) {
        await page.goto(origin + blankPath);
        await page.evaluate(
          ([key, token]) => (token === null ? localStorage.removeItem(key) : localStorage.setItem(key, token)),
          [storageKeys.token, options.token] as const,
        );
      }
      if (options.clock) await page.clock.install(options.clock === true ? {} : { time: options.clock.time });
      await page.goto(appAddress(origin, options));
      if (options.wait !== false) await page.waitForFunction(() => window.__platform !== undefined);
      return page;
    },
    platformLog: (page, member) =>
      page.evaluate((name) => {
        const log = window.__platform?.log ?? [];
        return JSON.parse(JSON.stringify(name === undefined ? log : log.filter((c) => c.member === name)));
      }, member),
    answer: (page, member, ...answers) =>
      page.evaluate(([name, list]) => window.__platform?.answer(name, ...list), [member, answers] as const),
    // A script text, not a function: the test's own module transform would rewrite an import().
    modules: (page, paths) =>
      page.evaluate(`(async (paths) => {
        window.__modules ??= {};
        for (const [name, path] of Object.entries(paths)) window.__modules[name] = await import(path);
      })(${JSON.stringify(paths)})`),
    signInSheet: (page, ...steps) => {
      sheets.set(page, [...(sheets.get(page) ?? []), ...steps]);
    },
    pageErrors: (page) => errors.get(page) ?? [],
    async stop() {
      await browser.close();
      await vite.close();
      await server.close();
      await idp.close();
    },
  };
  return rig;
}
