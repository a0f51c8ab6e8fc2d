// Reading and writing sheets without showing them: each operation opens a short-lived
// session without presence, reads the device first and goes to the server only when it
// must, with at most two server reads at a time.
import { hasSnapshot } from '../doc/snapshots.ts';
import {
  readBody,
  readCurrency,
  readRates,
  readTitle,
  readUnits,
  sheetBody,
  writeCurrency,
  writeRate,
  writeTitle,
  writeUnits,
  type CustomRates,
  type SheetContent,
  type SheetDoc,
} from '../doc/sheetDoc.ts';
import type { LocalCopy } from '../doc/localCopy.ts';
import type { LiveConnector } from '../live/types.ts';
import { openSheetSession, type SheetSession } from '../sheetSession/sheetSession.ts';
import type { SheetListItem, UnitsPreference } from '../types.ts';

export interface SheetAccessOptions {
  connect: (sheetId: string) => LiveConnector | null | undefined;
  openCopy?: (sheetId: string, doc: SheetDoc) => LocalCopy;
}

export interface ReadOptions {
  lines?: number;
  editedHere?: boolean;
}

export interface WriteOptions {
  currency?: string | null;
  units?: UnitsPreference | null;
  rates?: CustomRates | null;
}

export const warmLimit = 8;
export const serverReads = 2;
/** How long a background session waits for the server's sync before using what it has. */
export const syncWait = 4_000;
/** Time left for the last frames to go out before the session closes. */
export const settleTime = 120;

export function sheetContent(session: SheetSession): SheetContent {
  const { doc } = session;
  return {
    title: readTitle(doc),
    text: readBody(doc),
    currency: readCurrency(doc),
    rates: readRates(doc),
    units: readUnits(doc),
  };
}

/** First in, first out, at most `limit` tasks at once. */
export function createLimiter(limit: number) {
  let running = 0;
  const waiting: Array<() => void> = [];
  return async function run<T>(task: () => Promise<T>): Promise<T> {
    if (running >= limit) await new Promise<void>((resolve) => waiting.push(resolve));
    running += 1;
    try {
      return await task();
    } finally {
      running -= 1;
      waiting.shift()?.();
    }
  };
}

const delay = (ms: number): Promise<void> => new Promise((resolve) => setTimeout(resolve, ms));

export function sheetsToWarm(sheets: SheetListItem[] | null | undefined): string[] {
  if (!sheets) return [];
  return sheets
    .filter((sheet) => !sheet.locked)
    .slice(0, warmLimit)
    .map((sheet) => sheet.id);
}

export function createSheetAccess(options: SheetAccessOptions) {
  const limited = createLimiter(serverReads);

  async function withSheet<T>(sheetId: string, online: boolean, use: (session: SheetSession) => T): Promise<T> {
    const connect = online ? (options.connect(sheetId) ?? null) : null;
    let endWait: () => void = () => {};
    const waited = new Promise<void>((resolve) => (endWait = resolve));
    const session = openSheetSession({
      sheetId,
      user: null,
      connect,
      ...(options.openCopy ? { openCopy: options.openCopy } : {}),
      onSynced: () => endWait(),
      onGone: () => endWait(),
    });
    try {
      await session.copyLoaded;
      if (connect) {
        let timer: ReturnType<typeof setTimeout> | undefined;
        await Promise.race([waited, new Promise<void>((resolve) => (timer = setTimeout(resolve, syncWait)))]);
        clearTimeout(timer);
      }
      const result = use(session);
      if (connect) await delay(settleTime);
      return result;
    } finally {
      await session.close();
    }
  }

  async function readSheet(sheetId: string, read: ReadOptions = {}): Promise<SheetContent> {
    const { lines = 1, editedHere = true } = read;
    if (editedHere) {
      const content = await withSheet(sheetId, false, sheetContent);
      if (content.text !== '' || lines === 0) return content;
    }
    return limited(() => withSheet(sheetId, true, sheetContent));
  }

  async function writeSheet(sheetId: string, title: string, text: string, write: WriteOptions = {}): Promise<void> {
    await withSheet(sheetId, true, ({ doc }) => {
      doc.transact(() => {
        writeTitle(doc, title);
        const body = sheetBody(doc);
        if (body.toString() !== text) {
          body.delete(0, body.length);
          body.insert(0, text);
        }
        if (write.currency) writeCurrency(doc, write.currency);
        if (write.units) writeUnits(doc, write.units);
        for (const [key, value] of Object.entries(write.rates ?? {})) {
          const cut = key.indexOf('/');
          const from = cut < 0 ? key : key.slice(0, cut);
          const to = cut < 0 ? '' : key.slice(cut + 1);
          writeRate(doc, from, to, value);
        }
      });
    });
  }

  async function warmSheets(ids: string[]): Promise<void> {
    for (const id of ids) {
      if (hasSnapshot(id)) continue;
      try {
        await withSheet(id, false, () => undefined);
      } catch {
        // Warming is a convenience: the next sheet still gets its turn.
      }
    }
  }

  let warmedKey = '';
  /** Warms the sidebar's first sheets whenever that list of ids changes. */
  function warmSidebarSheets(sheets: SheetListItem[] | null | undefined): void {
    const ids = sheetsToWarm(sheets);
    const key = ids.join(',');
    if (key === warmedKey) return;
    warmedKey = key;
    if (key !== '') void warmSheets(ids);
  }

  return { readSheet, writeSheet, warmSheets, warmSidebarSheets };
}

export type SheetAccess = ReturnType<typeof createSheetAccess>;
