// The shell's windows, as the Platform's openSheetWindow and setWindowTheme use them.
import { operate } from '../bridge.ts';
import type { Appearance } from '../types.ts';

/** The window a sheet opens in, labelled "sheet-" and the time in base 36. */
export function sheetWindow(sheetId: string, now = Date.now()) {
  return {
    label: `sheet-${now.toString(36)}`,
    url: `index.html#/sheets/${sheetId}`,
    title: 'Vorlin',
    width: 1240,
    height: 820,
    minWidth: 848,
    minHeight: 520,
  };
}

/** Opens the sheet in a window of its own; returns once asked, a failure is not reported. */
export async function openSheetWindow(sheetId: string): Promise<void> {
  operate('webview:create-window', sheetWindow(sheetId)).catch(() => {});
}

/**
 * The windows' theme. The desktop's web view has one theme for the whole app, so it applies
 * to every window; "system" follows the desktop again.
 */
export async function setWindowTheme(appearance: Appearance): Promise<void> {
  await operate('window:set-theme', { theme: appearance === 'system' ? null : appearance });
}
