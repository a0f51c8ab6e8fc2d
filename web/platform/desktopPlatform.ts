// The desktop build's Platform: made once per page by the main module, which hands it to
// the interface. Members call the host's native commands (commands.ts), listen to its
// events, or use the shell's services; the bindings of those services are modules of their
// own, loaded the first time a member needs one, so none of them delays the start.
import { hashPin, toHex } from '../account/lock/pinHash.ts';
import { emit, inShell, shellFeatures, subscribe, windowLabel } from './bridge.ts';
import * as commands from './commands.ts';
import { pdfReadyEvent, printWindowMembers } from './exportBridge.ts';
import { watchLinks } from './links.ts';
import { appVersion, applicationId, serverApiBase } from './settings.ts';
import { send, shellSocket } from './transport.ts';
import type { Platform } from './types.ts';
import type { PushRegistration } from '../sync/platform-contract.ts';

/** The literals of the Linux desktop build. */
export const desktop = {
  name: 'linux',
  deviceWord: 'computer',
  unlockName: 'your fingerprint',
  glass: false, // opaque windows: GTK draws no translucent material behind the page
  routes: 'hash',
} as const;

export const events = {
  lock: 'lock-sheets',
  pushToken: 'push-token',
  openSheet: 'open-sheet',
  pdfReady: pdfReadyEvent,
} as const;

const clipboard = () => import('./services/clipboard.ts');
const files = () => import('./services/files.ts');
const opener = () => import('./services/opener.ts');
const windows = () => import('./services/windows.ts');
const updates = () => import('./services/updates.ts');

/** The updater, in a copy that updates itself (an installed one); else no member at all. */
function updater(): Pick<Platform, 'updates'> {
  if (!shellFeatures().updates) return {};
  return {
    updates: {
      check: async () => (await updates()).check(),
      relaunch: async () => (await updates()).relaunch(),
    },
  };
}

/** Builds this page's Platform; `mainWindow` is fixed now, from the window's label. */
export function desktopPlatform(): Platform {
  const mainWindow = inShell() && windowLabel() === 'main';
  return {
    name: desktop.name,
    appVersion,
    apiBase: serverApiBase,
    send,
    connect: shellSocket,
    deviceWord: desktop.deviceWord,
    browser: null,
    deviceName: commands.deviceName,
    token: commands.token,
    unlock: commands.unlock,
    canUnlock: commands.canUnlock,
    unlockName: desktop.unlockName,
    pinCopy: commands.pinCopy,
    pinHash: async (pin, saltHex) => toHex(await hashPin(pin, saltHex)),
    onLockSignal: (callback) => subscribe(events.lock, () => callback()),
    push: {
      register: commands.push.register,
      permission: commands.push.permission,
      openSettings: commands.push.openSettings,
      onToken: (callback) =>
        subscribe(events.pushToken, (payload) => {
          const { token, env } = (payload ?? {}) as { token?: unknown; env?: unknown };
          const registration: PushRegistration = {
            service: 'apns',
            token: String(token ?? ''),
            apnsTopic: applicationId,
            apnsEnv: String(env ?? ''),
          };
          callback(registration);
        }),
      onOpenSheet: (callback) =>
        subscribe(events.openSheet, (payload) => {
          callback(String((payload as { sheetId?: unknown } | null)?.sheetId ?? ''));
        }),
    },
    routes: desktop.routes,
    mainWindow,
    openSheetWindow: async (sheetId) => (await windows()).openSheetWindow(sheetId),
    openExternal: async (url) => (await opener()).openExternal(url),
    authSession: commands.authSession,
    watchLinks,
    glass: desktop.glass,
    setWindowTheme: async (appearance) => (await windows()).setWindowTheme(appearance),
    copyText: async (text) => (await clipboard()).copyText(text),
    copyImage: async (png) => (await clipboard()).copyImage(png),
    files: {
      pick: async (name, kind) => (await files()).pick(name, kind),
      write: async (path, data) => (await files()).write(path, data),
      open: async (path) => (await files()).open(path),
    },
    ...printWindowMembers,
    printed: () => emit(events.pdfReady, { label: windowLabel() }),
    ...updater(),
  };
}
