// The window's live sheets: the sessions the user looks at, with presence and a live
// connector, what other screens ask of them, and the window's one background access.
import { platform } from '../../platform/holder.ts';
import { liveUrl } from '../../platform/transport.ts';
import { getToken } from '../client.ts';
import { pendingSheets } from '../kept.ts';
import type { SheetDoc } from '../doc/sheetDoc.ts';
import type { LiveConnector, LiveStatus } from '../live/types.ts';
import {
  openSheetSession,
  presenceUser,
  type SheetSession,
  type SheetSessionOptions,
} from '../sheetSession/sheetSession.ts';
import type { SheetListItem, User } from '../types.ts';
import { createSheetAccess, type SheetAccess } from './access.ts';

type ConnectMember = (url: string, getToken: () => string | null) => LiveConnector | null | undefined;

export type LiveSheetOptions = Partial<Omit<SheetSessionOptions, 'sheetId'>>;

function isPending(sheetId: string): boolean {
  return pendingSheets().some((sheet) => sheet.id === sheetId);
}

/**
 * The platform's connector for the sheet, or none outside the shell. While the sheet still
 * waits to be created on the server no socket is opened: the attempt fails and the room
 * tries again later, by when the sheet usually exists.
 */
export function liveConnector(sheetId: string): LiveConnector | null {
  let connect: ConnectMember | undefined;
  try {
    connect = platform<{ connect?: ConnectMember }>().connect;
  } catch {
    return null;
  }
  if (typeof connect !== 'function') return null;
  const opener = connect(liveUrl(sheetId), getToken);
  if (!opener) return null;
  return (handlers) =>
    isPending(sheetId) ? Promise.reject(new Error('the sheet is not on the server yet')) : opener(handlers);
}

const liveStatuses = new Map<object, LiveStatus>();
const openDocs = new Map<string, SheetDoc>();
const listeners = new Set<(connected: boolean) => void>();

export function allLiveConnected(): boolean {
  for (const status of liveStatuses.values()) if (status !== 'connected') return false;
  return true;
}

/** Calls the listener with the new answer after every change; gives the unsubscribe. */
export function onLiveConnected(listener: (connected: boolean) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function tell(): void {
  const answer = allLiveConnected();
  for (const listener of [...listeners]) {
    try {
      listener(answer);
    } catch (error) {
      console.error('live status listener failed', error);
    }
  }
}

export function openDoc(sheetId: string): SheetDoc | null {
  return openDocs.get(sheetId) ?? null;
}

export function openLiveSheet(sheetId: string, user: User, options: LiveSheetOptions = {}): SheetSession {
  const key = {};
  const opened = openSheetSession({
    sheetId,
    user: presenceUser(user),
    connect: liveConnector(sheetId),
    ...options,
    onStatus: (status) => {
      liveStatuses.set(key, status);
      tell();
      options.onStatus?.(status);
    },
    // After a size refusal the session starts over on a fresh document of its own; the
    // registry points at that one from now on.
    onReload: (session) => {
      if (!closing) openDocs.set(sheetId, session.doc);
      options.onReload?.(session);
    },
  });
  openDocs.set(sheetId, opened.doc);
  const ownClose = opened.close.bind(opened);
  let closing: Promise<void> | null = null;
  (opened as { close: () => Promise<void> }).close = () => {
    if (closing) return closing;
    liveStatuses.delete(key);
    if (openDocs.get(sheetId) === opened.doc) openDocs.delete(sheetId);
    tell();
    closing = ownClose();
    return closing;
  };
  return opened;
}

let access: SheetAccess | null = null;

/** The window's one background access, built on the live connectors. */
export function sheetAccess(): SheetAccess {
  access ??= createSheetAccess({ connect: liveConnector });
  return access;
}

/** Warms the sidebar's first unlocked sheets whenever that list of ids changes. */
export function warmSidebarSheets(sheets: SheetListItem[] | null | undefined): void {
  sheetAccess().warmSidebarSheets(sheets);
}

/** Test-only internals. */
export const __test = {
  reset(): void {
    liveStatuses.clear();
    openDocs.clear();
    listeners.clear();
    access = null;
  },
};
