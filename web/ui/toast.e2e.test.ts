// Toasts in the real page (the Toaster of the root route) in Chromium: three at a time, 4 s
// each on Playwright's clock, endless ones, replacement by id, the place on the page, the
// dark look, and a failure of the server client shown with its sentence.
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { appRigForFile } from '../testing/appRigForFile.ts';

const rig = appRigForFile();
let token: string;
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  ({ token } = await rig.signedInUser());
});
beforeEach(async () => {
  await context?.close();
  context = await rig.newContext();
  page = await rig.openApp(context, { token, path: '/sheets', clock: true });
  // The toast area (its list appears with the first toast).
  await page.locator('section[aria-label^="Notifications"]').waitFor({ state: 'attached' });
  await rig.modules(page, { toast: '/ui/toast.tsx', look: '/screens/look.ts' });
});

/** Runs a function of the page with its toast module (and look module). */
function show(body: string): Promise<unknown> {
  return page.evaluate(`(() => { const { showToast, endless } = window.__modules.toast; ${body} })()`);
}

const toasts = () => page.locator('[data-sonner-toast]');

describe('toasts in Chromium', () => {
  it('a fourth toast pushes the oldest out of view', async () => {
    await show(`for (const n of [1, 2, 3, 4]) showToast('Toast ' + n, { duration: endless });`);
    await expect.poll(() => toasts().count()).toBe(4);
    await expect
      .poll(() =>
        page.evaluate(() =>
          [...document.querySelectorAll<HTMLElement>('[data-sonner-toast]')].map((t) => ({
            text: t.textContent,
            visible: t.dataset.visible,
            opacity: getComputedStyle(t).opacity,
          })),
        ),
      )
      .toEqual([
        { text: 'Toast 4', visible: 'true', opacity: '1' },
        { text: 'Toast 3', visible: 'true', opacity: '1' },
        { text: 'Toast 2', visible: 'true', opacity: '1' },
        { text: 'Toast 1', visible: 'false', opacity: '0' },
      ]);
  });

  it('a plain toast goes after 4 s; an endless one stays until its action runs and closes it', async () => {
    await show(`
      showToast('Copied');
      showToast('Moved to Trash', { duration: endless, action: { label: 'Undo', run: () => { window.undone = true; } } });
    `);
    await expect.poll(() => toasts().count()).toBe(2);
    await page.clock.runFor(3_500);
    expect(await toasts().count()).toBe(2);
    await page.clock.runFor(1_000);
    await expect.poll(() => toasts().allInnerTexts()).toEqual([expect.stringContaining('Moved to Trash')]);
    await page.clock.runFor(60_000);
    expect(await toasts().count()).toBe(1);
    await page.getByRole('button', { name: 'Undo' }).click();
    expect(await page.evaluate(() => (window as any).undone)).toBe(true);
    await page.clock.runFor(1_000);
    await expect.poll(() => toasts().count()).toBe(0);
  });

  it('a loading toast turns into a success toast under its id', async () => {
    await show(`window.saving = showToast.loading('Saving…');`);
    await page.getByText('Saving…').waitFor();
    await show(`showToast.success('Saved', { id: window.saving });`);
    await expect.poll(() => toasts().allInnerTexts()).toEqual(['Saved']);
    expect(await toasts().first().getAttribute('data-type')).toBe('success');
  });

  it('stands 24 px above the bottom edge, centred', async () => {
    await show(`showToast('Centred', { duration: endless });`);
    await page.locator('[data-sonner-toast][data-mounted="true"]').waitFor();
    const box = async () => {
      const b = (await toasts().first().boundingBox())!;
      return { bottom: Math.round(b.y + b.height), centre: Math.round(b.x + b.width / 2) };
    };
    await expect.poll(box).toEqual({ bottom: 820 - 24, centre: 1240 / 2 });
  });

  it('after applyLook("dark") new toasts are dark, in the popover colours', async () => {
    await page.evaluate(() => (window as any).__modules.look.applyLook('dark'));
    await show(`showToast('In the dark', { duration: endless });`);
    await page.locator('[data-sonner-toast][data-mounted="true"]').waitFor();
    const colours = await page.evaluate(() => {
      const probe = document.createElement('div');
      probe.style.background = 'var(--popover)';
      document.body.append(probe);
      const popover = getComputedStyle(probe).backgroundColor;
      probe.remove();
      const toast = document.querySelector('[data-sonner-toast]')!;
      return {
        theme: document.querySelector('[data-sonner-toaster]')!.getAttribute('data-sonner-theme'),
        toast: getComputedStyle(toast).backgroundColor,
        popover,
      };
    });
    expect(colours.theme).toBe('dark');
    expect(colours.toast).toBe(colours.popover);
    expect(colours.popover).not.toBe('rgb(255, 255, 255)');
  });

  it('a failure of the server client shows its errorMessage sentence as an error toast', async () => {
    await rig.control.fault({
      method: 'PATCH',
      path: '/sheets/nope/me',
      status: 429,
      json: { error: { code: 'rate_limited', message: 'slow down' } },
      times: 1,
    });
    await rig.modules(page, { cache: '/sync/cache.ts', client: '/sync/client.ts' });
    await page.evaluate(`(() => {
      const { queryClient } = window.__modules.cache;
      const { api } = window.__modules.client;
      const change = queryClient.getMutationCache().build(queryClient, {
        mutationFn: () => api.updateMine('nope', { pinned: true }),
      });
      return change.execute(undefined).catch(() => {});
    })()`);
    const toast = toasts().filter({ hasText: 'Too many tries. Wait a while and try again.' });
    await toast.waitFor();
    expect(await toast.getAttribute('data-type')).toBe('error');
  });
});
