// Share links that open the application from outside: the main window takes them (the
// launch links once per page session, later ones as they come) and hands each code to the
// shell's handler, or keeps the last one until the shell is shown.
import { useEffect, useRef } from 'react';
import { platform } from '../../platform/holder.ts';
import type { Platform } from '../../platform/types.ts';
import { offerJoin, type OpenJoined } from './join.ts';

/** A slash, "s", a slash, then a code: a run of at least 10 letters, digits, "_" or "-". */
const shareCodePattern = /\/s\/([A-Za-z0-9_-]{10,})/;

/** The code of the first place in the text (anywhere in it) that holds one, or null. */
export function shareCodeFromUrl(text: string): string | null {
  return shareCodePattern.exec(text)?.[1] ?? null;
}

// One of each per window.
let pendingShareCode: string | null = null;
let shareLinkHandler: ((code: string) => void) | null = null;

/** The code of the first URL that holds one goes to the handler, else waits (replacing an earlier one). */
export function handleIncomingUrls(urls: readonly string[]): void {
  let code: string | null = null;
  for (const url of urls) {
    code = shareCodeFromUrl(url);
    if (code !== null) break;
  }
  if (code === null) return;
  if (shareLinkHandler) shareLinkHandler(code);
  else pendingShareCode = code;
}

/** Called once at start; only the main window takes incoming links. */
export function watchShareLinks(): void {
  const shell = platform<Platform>();
  if (!shell.mainWindow) return;
  shell.watchLinks(handleIncomingUrls);
}

/**
 * While the calling screen is mounted, every incoming code is offered to join, opening the
 * joined sheet with `open`; a code that waited is taken out and offered at once.
 */
export function useShareLinkHandler(open: OpenJoined): void {
  const latest = useRef(open);
  useEffect(() => {
    latest.current = open;
  }, [open]);
  useEffect(() => {
    const handler = (code: string) => void offerJoin(code, (sheetId) => latest.current(sheetId));
    shareLinkHandler = handler;
    const waiting = pendingShareCode;
    pendingShareCode = null;
    if (waiting !== null) handler(waiting);
    return () => {
      if (shareLinkHandler === handler) shareLinkHandler = null;
    };
  }, []);
}

/** Test-only internals. */
export const __test = {
  pending: () => pendingShareCode,
  reset(): void {
    pendingShareCode = null;
    shareLinkHandler = null;
  },
};
