// The interface's side of printing and of saving a sheet as a file. The print windows: the
// Platform's savePdf and print hand a PrintDocument to a new window showing the print page,
// wait until that page has drawn it, then ask the host for its PDF or its print dialog. The
// exports: a file name from a title, the save dialog, the Markdown file, opening a saved file.
import type { ExportResult, PrintDocument } from '../screens/exports.ts';
import { sheetToMarkdown } from '../screens/exports.ts';
import { operate, subscribe } from './bridge.ts';
import * as commands from './commands.ts';
import { platform } from './holder.ts';
import type { ExportKind, Platform } from './types.ts';

/** The file types the save dialog offers for a sheet. */
export const exportKinds = {
  markdown: { name: 'Markdown', extension: 'md' },
  pdf: { name: 'PDF document', extension: 'pdf' },
} as const satisfies Record<string, ExportKind>;

/** The event a print page sends, with its window's label, once it has drawn its job. */
export const pdfReadyEvent = 'pdf-ready';

/** How long a print page may take to draw before the request fails. */
export const printPageTimeoutMs = 15_000;

export const printPageTimeoutText = 'The PDF page didn’t open.';

/** The print window: 760 × 1000, hidden for a PDF, shown for printing. */
export const printWindowSize = { width: 760, height: 1000 } as const;

/** The local-storage key of a print window's job: the window's label is the job's id. */
export function printJobKey(label: string): string {
  return `vorlin.print.${label}`;
}

// Requests of this page started in one millisecond still get labels (and jobs) of their own.
let lastStamp = 0;

/** "pdf-" and the time in milliseconds in base 36. */
export function printWindowLabel(now: number = Date.now()): string {
  lastStamp = Math.max(now, lastStamp + 1);
  return `pdf-${lastStamp.toString(36)}`;
}

const unsafeInFileNames = /[/\\:*?"<>|]/g;

/** The title trimmed ("Untitled" when nothing is left), each of / \ : * ? " < > | as "-". */
export function safeFileName(title: string): string {
  const trimmed = title.trim();
  return (trimmed === '' ? 'Untitled' : trimmed).replace(unsafeInFileNames, '-');
}

/** The save dialog with the title's file name and the kind's one filter: the path, or null. */
export function pickExportPath(kind: ExportKind, title: string): Promise<string | null> {
  return platform<Platform>().files.pick(`${safeFileName(title)}.${kind.extension}`, kind);
}

/** The sheet's Markdown, written to `path` as UTF-8 text. */
export function saveMarkdown(
  path: string,
  title: string,
  text: string,
  result: ExportResult | null | undefined,
): Promise<void> {
  return platform<Platform>().files.write(path, sheetToMarkdown(title, text, result));
}

/** Opens a saved file with the system's application for it. */
export function openFile(path: string): Promise<void> {
  return platform<Platform>().files.open(path);
}

/** The PDF of the document, written to `path` (a path the save dialog answered). */
export function savePdfFile(path: string, document: PrintDocument): Promise<void> {
  return platform<Platform>().savePdf(path, document);
}

/** The document in a shown print window, with the print dialog over it. */
export function printSheet(document: PrintDocument): Promise<void> {
  return platform<Platform>().print(document);
}

/** What a print request needs of the windows: open one, destroy one, hear the print pages' ready signals. */
export interface PrintWindows {
  open(window: {
    label: string;
    url: string;
    title: string;
    width: number;
    height: number;
    visible: boolean;
  }): Promise<unknown>;
  destroy(label: string): Promise<unknown>;
  /** Hears "pdf-ready" from any window; gives the unsubscribe. */
  onReady(listener: (payload: unknown) => void): () => void;
}

/** The shell's windows and its "pdf-ready" event. */
export const shellPrintWindows: PrintWindows = {
  open: (window) => operate('webview:create-window', { ...window }),
  destroy: (label) => operate('window:destroy', { label }),
  onReady: (listener) => subscribe(pdfReadyEvent, listener),
};

function isReadySignal(payload: unknown, label: string): boolean {
  return typeof payload === 'object' && payload !== null && (payload as { label?: unknown }).label === label;
}

/**
 * Stores the document for a new print window, opens the window at the print page and waits
 * (15 s at most, counted from before the window is asked for) until its page has drawn; then
 * runs `run` with the window's label. A failure (the time-out's Error, or the command's bare
 * text unchanged) destroys the window; the job is removed whatever the outcome.
 */
export async function withPrintWindow(
  document: PrintDocument,
  run: (label: string) => Promise<void>,
  visible = false,
  windows: PrintWindows = shellPrintWindows,
): Promise<void> {
  const label = printWindowLabel();
  const key = printJobKey(label);
  localStorage.setItem(key, JSON.stringify(document));
  let unsubscribe: () => void = () => {};
  try {
    await new Promise<void>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(printPageTimeoutText)), printPageTimeoutMs);
      unsubscribe = windows.onReady((payload) => {
        if (!isReadySignal(payload, label)) return;
        clearTimeout(timer);
        resolve();
      });
      // Not waited for: a window that never draws shows as the time-out.
      windows
        .open({
          label,
          url: new URL(`index.html#/print/${label}`, location.href).href,
          title: document.title,
          ...printWindowSize,
          visible,
        })
        .catch(() => {});
    });
    await run(label);
  } catch (failure) {
    await windows.destroy(label).catch(() => {});
    throw failure;
  } finally {
    unsubscribe();
    localStorage.removeItem(key);
  }
}

/** The Platform's savePdf and print, over print windows. */
export const printWindowMembers: Pick<Platform, 'savePdf' | 'print'> = {
  savePdf: (path, document) => withPrintWindow(document, (label) => commands.savePdf(label, path)),
  print: (document) => withPrintWindow(document, (label) => commands.printWindow(label), true),
};
