// Test support: the local server in test mode, and a Platform whose send is real HTTP to it.
import { JSDOM } from 'jsdom';
import type { RunningServer } from '../../../server/src/server.ts';
import { startTestModeServer, type Fault, type LoggedRequest } from '../../../server/src/test-controls.ts';
import { setPlatform } from '../../platform/holder.ts';
import type { PushRegistration, SendOptions, SyncPlatform } from '../platform-contract.ts';

export type { Fault, LoggedRequest, RunningServer };
export { control, type Control } from './control.ts';

// The client runs in a page: give these Node tests a window, its document and its storage.
// (A jsdom test environment would also serve the in-process server as page code, which
// breaks its file paths, so the page is built here instead.) Imported first by each test.
const page = new JSDOM('<!doctype html><html><body></body></html>', {
  url: 'http://localhost/',
  pretendToBeVisual: true,
});
const pageGlobals = globalThis as unknown as Record<string, unknown>;
pageGlobals.window = page.window;
pageGlobals.document = page.window.document;
pageGlobals.localStorage = page.window.localStorage;
if (!('navigator' in globalThis)) pageGlobals.navigator = page.window.navigator;

/** Sets what the page's document reports as its visibility, and tells the page unless quiet. */
export function setVisibility(state: 'visible' | 'hidden', quiet = false): void {
  Object.defineProperty(page.window.document, 'visibilityState', { value: state, configurable: true });
  if (quiet) return;
  page.window.document.dispatchEvent(new page.window.Event('visibilitychange'));
  page.window.dispatchEvent(new page.window.Event('visibilitychange'));
}

/** Fires one of the window's events ("online", "focus"). */
export function fireWindow(name: string): void {
  page.window.dispatchEvent(new page.window.Event(name));
}

/** The local server in test mode, in memory, on a free port; its log stays quiet. */
export function startTestServer(): Promise<RunningServer> {
  return startTestModeServer({ port: 0, dbPath: ':memory:', log: () => {} });
}

export interface TestPlatform extends SyncPlatform {
  apiBase: string;
  mainWindow: boolean;
  /** The keychain item "session" of this test machine. */
  stored: { token: string | null; readFails: boolean; cleared: number };
  pushRegisterCalls: number;
  pushHandlers: Array<(registration: PushRegistration) => void>;
}

/** A Platform over real HTTP (fetch) to the given API base, installed in the page's holder. */
/** An address where nothing listens: the server is down or out of reach. */
export const unreachableBase = 'http://127.0.0.1:9/api';

export function installTestPlatform(apiBase: string, deviceName = 'Mac'): TestPlatform {
  const p: TestPlatform = {
    name: 'mac',
    appVersion: '0.1.14',
    apiBase,
    mainWindow: true,
    stored: { token: null, readFails: false, cleared: 0 },
    pushRegisterCalls: 0,
    pushHandlers: [],
    async send(url: string, options: SendOptions) {
      return fetch(url, {
        method: options.method,
        headers: options.headers,
        body: (options.body ?? null) as BodyInit | null,
      });
    },
    deviceName: async () => deviceName,
    token: {
      read: async () => {
        if (p.stored.readFails) throw 'keychain unavailable';
        return p.stored.token;
      },
      save: async (token: string) => {
        p.stored.token = token;
      },
      clear: async () => {
        p.stored.cleared++;
        p.stored.token = null;
      },
    },
    push: {
      register: async () => {
        p.pushRegisterCalls++;
      },
      onToken: (handler) => {
        p.pushHandlers.push(handler);
        return () => {};
      },
    },
  };
  setPlatform(p);
  return p;
}

/** Waits until the condition holds (polling), or fails after the time given. */
export async function until(condition: () => boolean | Promise<boolean>, ms = 5000): Promise<void> {
  const end = Date.now() + ms;
  while (!(await condition())) {
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, 10));
  }
}
