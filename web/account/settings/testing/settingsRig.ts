// What the settings dialog's browser tests share: a signed-in shell window over the local
// server, the dialog and its parts, and the requests the page made.
import type { BrowserContext, Locator, Page } from 'playwright-core';
import { waitForShellPage, type AppRig, type OpenAppOptions, type Viewport } from '../../../testing/rig.ts';

export interface ShellWindow {
  page: Page;
  context: BrowserContext;
}

export async function openShell(
  rig: AppRig,
  token: string,
  options: { viewport?: Viewport; flags?: OpenAppOptions['flags']; clock?: boolean; context?: BrowserContext } = {},
): Promise<ShellWindow> {
  const context =
    options.context ?? (await rig.newContext({ viewport: options.viewport ?? { width: 1100, height: 760 } }));
  const page = await rig.openApp(context, {
    token,
    path: '/sheets',
    stubPages: true,
    ...(options.flags && { flags: options.flags }),
    ...(options.clock && { clock: true }),
  });
  await waitForShellPage(page);
  return { page, context };
}

export const settingsDialog = (page: Page): Locator => page.getByRole('dialog', { name: 'Settings' });
export const paneHeading = (page: Page): Locator => settingsDialog(page).locator('[data-slot="settings-pane-heading"]');
export const footer = (page: Page): Locator => settingsDialog(page).locator('[data-slot="update-footer"]');
export const sidebarSettings = (page: Page): Locator =>
  page.getByRole('complementary', { name: 'Sheets' }).getByRole('button', { name: 'Settings' });

/** Opens the dialog from the sidebar and shows the part with that label. */
export async function openPart(page: Page, label: string): Promise<void> {
  if (!(await settingsDialog(page).isVisible())) await sidebarSettings(page).click();
  await settingsDialog(page).getByRole('navigation').getByRole('button', { name: label, exact: true }).click();
  await paneHeading(page).filter({ hasText: label }).waitFor();
}

/** The row whose label is the text. */
export function settingsRow(page: Page, label: string): Locator {
  return settingsDialog(page)
    .locator('[data-slot="settings-row"]')
    .filter({ has: page.getByText(label, { exact: true }) });
}

/** The detail line of a row. */
export async function rowDetail(page: Page, label: string): Promise<string> {
  return settingsRow(page, label).locator('.text-tertiary').first().innerText();
}
