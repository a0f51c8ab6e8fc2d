// The Platform of the test build: the contract's every member, over what a browser page has.
// `send` is fetch and `connect` the browser's WebSocket (token in the subprotocol) to the
// page's own origin, where the test rig proxies "/api" to the local server; the token lives
// in local storage and the lock-PIN copy in IndexedDB (see `keychainSecret`); the host's services are recorders on `window.__platform`
// that answer what a test scripted, and the host's events are hooks a test fires. Its words
// are deliberately unlike the desktop's, so a screen that spells "Touch ID", "Mac" or
// "computer" itself instead of asking the Platform shows up.
//
// Flags come from the page's address: "main=0" (a sheet window), "glass=1" (a translucent
// window), "updates=0" (a copy that does not update itself), "printWindows=1" (savePdf and
// print run the real print-window protocol over popups of the test page and the print pages'
// "pdf-ready" channel, and only the native step, `save_pdf` or `print_window`, is recorded).
import { hashPin, toHex } from '../account/lock/pinHash.ts';
import { withPrintWindow, type PrintWindows } from '../platform/exportBridge.ts';
import { appVersion, applicationId } from '../platform/settings.ts';
import type { Platform, Unsubscribe } from '../platform/types.ts';
import { browserConnector } from '../sync/live/testing/browserConnector.ts';
import type { PushRegistration } from '../sync/platform-contract.ts';

/** Present in every page that runs the test Platform, and in no release build. */
export const testPlatformMarker = 'vorlin-test-platform';

export const testWords = {
  name: 'linux',
  deviceWord: 'test rig',
  unlockName: 'the test unlock',
  deviceName: 'Test Bench',
} as const;

export const storageKeys = { token: 'test.token', pinCopy: 'test.pinCopy' } as const;

/** The IndexedDB database and store of the test keychain. */
export const testKeychain = { database: 'test.keychain', store: 'items' } as const;

/** The rig's web sign-in sheet, bound into the page (rig.ts): the callback, null, or a failure. */
export const signInSheetBinding = '__rigSignInSheet';
type SignInSheet = (url: string, scheme: string) => Promise<string | null | { error: string }>;

/** One call of a recorded member, in the order the page made them. */
export interface PlatformCall {
  member: string;
  args: unknown[];
}

/** A scripted answer: a value, or a failure with the host's plain error text; after a delay when given one. */
export type ScriptedAnswer = ({ value?: unknown } | { error: string }) & { delayMs?: number };

export interface PlatformRecorder {
  readonly marker: typeof testPlatformMarker;
  readonly flags: { mainWindow: boolean; glass: boolean; updates: boolean; printWindows: boolean; label: string };
  /** Every recorded call. */
  readonly log: PlatformCall[];
  /** Queues answers for a member ("files.pick", "setWindowTheme", …); each call takes the next. */
  answer(member: string, ...answers: ScriptedAnswer[]): void;
  /** The host's events, as a test fires them. */
  readonly fire: {
    lockSignal(): void;
    links(urls: string[]): void;
    pushToken(token: string, env: string): void;
    openSheet(sheetId: string): void;
  };
  /** How many listeners each hook has now. */
  listeners(): Record<string, number>;
  /** The keychain's lock-PIN item as stored now, read and cleared past the recorded members. */
  readonly keychain: { pinCopy(): Promise<string | null>; clearPinCopy(): Promise<void> };
}

declare global {
  interface Window {
    __platform?: PlatformRecorder;
  }
}

function readFlags(): PlatformRecorder['flags'] {
  const query = new URLSearchParams(location.search);
  const flag = (name: string, fallback: boolean) => {
    const value = query.get(name);
    return value === null ? fallback : value === '1' || value === 'true';
  };
  const mainWindow = flag('main', true);
  const label = mainWindow ? 'main' : window.name || 'sheet-0';
  return {
    mainWindow,
    glass: flag('glass', false),
    updates: flag('updates', true),
    printWindows: flag('printWindows', false),
    label,
  };
}

function hook<T extends unknown[]>() {
  const callbacks = new Set<(...args: T) => void>();
  return {
    add(callback: (...args: T) => void): Unsubscribe {
      callbacks.add(callback);
      return () => {
        callbacks.delete(callback);
      };
    },
    fire(...args: T): void {
      for (const callback of [...callbacks]) callback(...args);
    },
    get size() {
      return callbacks.size;
    },
  };
}

function storedSecret(key: string) {
  return {
    read: async () => localStorage.getItem(key),
    save: async (value: string) => localStorage.setItem(key, value),
    clear: async () => localStorage.removeItem(key),
  };
}

let keychain: Promise<IDBDatabase> | undefined;

/**
 * An item of the test keychain, shared by every page of the browsing context and kept across
 * reloads like the host's Secret Service item. IndexedDB rather than local storage: pages in
 * other renderer processes see a local-storage write only a moment later, so a read right
 * after another page's write could find the old text, which the host's store never gives.
 * An IndexedDB transaction that has completed is seen by every transaction begun after it.
 */
function keychainSecret(key: string) {
  const { database, store } = testKeychain;
  const open = () =>
    (keychain ??= new Promise<IDBDatabase>((resolve, reject) => {
      const request = indexedDB.open(database, 1);
      request.onupgradeneeded = () => request.result.createObjectStore(store);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    }));
  async function run<T>(mode: IDBTransactionMode, work: (items: IDBObjectStore) => IDBRequest | void): Promise<T> {
    const transaction = (await open()).transaction(store, mode);
    const request = work(transaction.objectStore(store));
    return new Promise<T>((resolve, reject) => {
      transaction.oncomplete = () => resolve(request?.result as T);
      transaction.onerror = transaction.onabort = () => reject(transaction.error);
    });
  }
  return {
    read: async (): Promise<string | null> =>
      (await run<string | undefined>('readonly', (items) => items.get(key))) ?? null,
    save: (value: string): Promise<void> => run('readwrite', (items) => void items.put(value, key)),
    clear: (): Promise<void> => run('readwrite', (items) => void items.delete(key)),
  };
}

/**
 * Print windows as popups of the test page at the print route (as sheet windows, so each
 * takes its label from its name), and the ready signals of their print pages.
 */
function popupPrintWindows(): PrintWindows & { close(label: string): void } {
  const popups = new Map<string, Window>();
  const close = (label: string) => {
    popups.get(label)?.close();
    popups.delete(label);
  };
  return {
    open: async ({ label, width, height }) => {
      const address = new URL(location.href);
      address.search = '?main=0';
      address.hash = `#/print/${label}`;
      const popup = window.open(address.href, label, `popup,width=${width},height=${height}`);
      if (popup) popups.set(label, popup);
    },
    destroy: async (label) => close(label),
    onReady: (listener) => {
      const channel = new BroadcastChannel('pdf-ready');
      channel.onmessage = (event: MessageEvent) => listener(event.data);
      return () => channel.close();
    },
    close,
  };
}

/** Builds the test Platform and its recorder (on `window.__platform`). */
export function testPlatform(): Platform {
  const flags = readFlags();
  const log: PlatformCall[] = [];
  const queued = new Map<string, ScriptedAnswer[]>();

  /** A recorded member: logs the call, then answers the next scripted answer or runs `fallback`. */
  function recorded<A extends unknown[], R>(member: string, fallback: (...args: A) => R | Promise<R>) {
    return async (...args: A): Promise<R> => {
      log.push({ member, args });
      const next = queued.get(member)?.shift();
      if (next === undefined) return fallback(...args);
      if (next.delayMs) await new Promise((resolve) => setTimeout(resolve, next.delayMs));
      // A failing host command rejects with its plain error text.
      if ('error' in next) throw next.error;
      return next.value as R;
    };
  }

  const lock = hook<[]>();
  const links = hook<[string[]]>();
  const pushToken = hook<[PushRegistration]>();
  const openSheet = hook<[string]>();
  const token = storedSecret(storageKeys.token);
  const pinCopy = keychainSecret(storageKeys.pinCopy);
  const pdfReady = new BroadcastChannel('pdf-ready');
  const apiBase = `${location.origin}/api`;

  const recorder: PlatformRecorder = {
    marker: testPlatformMarker,
    flags,
    log,
    answer(member, ...answers) {
      queued.set(member, [...(queued.get(member) ?? []), ...answers]);
    },
    fire: {
      lockSignal: () => lock.fire(),
      links: (urls) => links.fire(urls),
      pushToken: (value, env) =>
        pushToken.fire({ service: 'apns', token: value, apnsTopic: applicationId, apnsEnv: env }),
      openSheet: (sheetId) => openSheet.fire(sheetId),
    },
    keychain: { pinCopy: pinCopy.read, clearPinCopy: pinCopy.clear },
    listeners: () => ({
      lockSignal: lock.size,
      links: links.size,
      pushToken: pushToken.size,
      openSheet: openSheet.size,
    }),
  };
  window.__platform = recorder;

  /** savePdf and print over popups; the host's step recorded, `save_pdf` closing its window as the host's does. */
  function realPrintWindows(): Pick<Platform, 'savePdf' | 'print'> {
    const windows = popupPrintWindows();
    const savePdfStep = recorded('save_pdf', async (args: { label: string; path: string }) =>
      windows.close(args.label),
    );
    const printStep = recorded('print_window', (_args: { label: string }) => undefined);
    return {
      savePdf: (path, document) => withPrintWindow(document, (label) => savePdfStep({ label, path }), false, windows),
      print: (document) => withPrintWindow(document, (label) => printStep({ label }), true, windows),
    };
  }

  const platform: Platform = {
    name: testWords.name,
    appVersion,
    apiBase,
    send: (url, options) =>
      fetch(url, { method: options.method, headers: options.headers, body: (options.body ?? null) as BodyInit | null }),
    connect: browserConnector,
    deviceWord: testWords.deviceWord,
    browser: null,
    deviceName: recorded('deviceName', () => testWords.deviceName),
    token: {
      read: recorded('token.read', token.read),
      save: recorded('token.save', token.save),
      clear: recorded('token.clear', token.clear),
    },
    unlock: recorded('unlock', () => false),
    canUnlock: recorded('canUnlock', () => false),
    unlockName: testWords.unlockName,
    pinCopy: {
      read: recorded('pinCopy.read', pinCopy.read),
      save: recorded('pinCopy.save', pinCopy.save),
      clear: recorded('pinCopy.clear', pinCopy.clear),
    },
    pinHash: async (pin, saltHex) => toHex(await hashPin(pin, saltHex)),
    onLockSignal: (callback) => lock.add(callback),
    push: {
      register: recorded('push.register', () => undefined),
      permission: recorded('push.permission', () => 'unasked' as const),
      openSettings: recorded('push.openSettings', () => undefined),
      onToken: (callback) => pushToken.add(callback),
      onOpenSheet: (callback) => openSheet.add(callback),
    },
    routes: 'hash',
    mainWindow: flags.mainWindow,
    openSheetWindow: recorded('openSheetWindow', (sheetId: string) => {
      const label = `sheet-${Date.now().toString(36)}`;
      const address = new URL(location.href);
      address.searchParams.set('main', '0');
      address.hash = `#/sheets/${sheetId}`;
      window.open(address.href, label);
    }),
    openExternal: recorded('openExternal', () => undefined),
    // Without a scripted answer, the rig's sheet (when there is one) drives the provider's pages.
    authSession: recorded('authSession', async (url: string, scheme: string): Promise<string | null> => {
      const sheet = (window as unknown as Record<string, SignInSheet | undefined>)[signInSheetBinding];
      if (!sheet) return null;
      const answer = await sheet(url, scheme);
      if (answer !== null && typeof answer === 'object') throw answer.error;
      return answer;
    }),
    watchLinks: (callback) => links.add(callback),
    glass: flags.glass,
    setWindowTheme: recorded('setWindowTheme', () => undefined),
    copyText: recorded('copyText', () => undefined),
    copyImage: recorded('copyImage', () => undefined),
    files: {
      pick: recorded('files.pick', () => null as string | null),
      write: recorded('files.write', () => undefined),
      open: recorded('files.open', () => undefined),
    },
    ...(flags.printWindows
      ? realPrintWindows()
      : { savePdf: recorded('savePdf', () => undefined), print: recorded('print', () => undefined) }),
    printed: recorded('printed', () => pdfReady.postMessage({ label: flags.label })),
    ...(flags.updates && {
      updates: {
        check: recorded('updates.check', () => null as string | null),
        relaunch: recorded('updates.relaunch', () => undefined),
      },
    }),
  };
  return platform;
}
