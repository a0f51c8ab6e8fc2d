// The page's Platform: every host service the interface reaches, through one object per page
// (web/platform/desktopPlatform.ts builds the desktop one). The sync folder's SyncPlatform
// is the part of it that folder relies on.
import type { PrintDocument } from '../screens/exports.ts';
import type { LiveConnector } from '../sync/live/types.ts';
import type { PushRegistration, SecretStore, SendOptions } from '../sync/platform-contract.ts';

/** A file type the save dialog offers: its name in the dialog's filter, its extension. */
export interface ExportKind {
  readonly name: string;
  /** Without the point. */
  readonly extension: string;
}

/** A sheet prepared for printing or PDF (title, lines with answers, totals). */
export type { PrintDocument };

/** The window's appearance: "system" follows the desktop. */
export type Appearance = 'system' | 'light' | 'dark';

export type Unsubscribe = () => void;

export interface Platform {
  readonly name: string;
  readonly appVersion: string;
  readonly apiBase: string;
  send(url: string, options: SendOptions): Promise<Response>;
  connect(url: string, getToken: () => string | null): LiveConnector;
  readonly deviceWord: string;
  readonly browser: null;
  deviceName(): Promise<string>;
  readonly token: SecretStore;
  unlock(reason: string): Promise<boolean>;
  canUnlock(): Promise<boolean>;
  readonly unlockName: string;
  readonly pinCopy: SecretStore;
  pinHash(pin: string, saltHex: string): Promise<string>;
  onLockSignal(callback: () => void): Unsubscribe;
  readonly push: {
    register(): Promise<void>;
    permission(): Promise<'on' | 'off' | 'unasked'>;
    openSettings(): Promise<void>;
    onToken(callback: (registration: PushRegistration) => void): Unsubscribe;
    onOpenSheet(callback: (sheetId: string) => void): Unsubscribe;
  };
  readonly routes: 'hash';
  readonly mainWindow: boolean;
  openSheetWindow(sheetId: string): Promise<void>;
  openExternal(url: string): Promise<void>;
  authSession(url: string, scheme: string): Promise<string | null>;
  watchLinks(callback: (links: string[]) => void): Unsubscribe;
  readonly glass: boolean;
  setWindowTheme(appearance: Appearance): Promise<void>;
  copyText(text: string): Promise<void>;
  copyImage(png: Blob | Uint8Array): Promise<void>;
  readonly files: {
    pick(suggestedName: string, kind: ExportKind): Promise<string | null>;
    write(path: string, data: string | Uint8Array | Blob): Promise<void>;
    open(path: string): Promise<void>;
  };
  savePdf(path: string, document: PrintDocument): Promise<void>;
  print(document: PrintDocument): Promise<void>;
  printed(): Promise<void>;
  /** Only in a copy that updates itself. */
  readonly updates?: {
    /** Finds, downloads and installs a newer version: its version, or null when there is none. */
    check(): Promise<string | null>;
    relaunch(): Promise<void>;
  };
}
