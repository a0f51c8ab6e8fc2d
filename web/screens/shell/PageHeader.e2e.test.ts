// The page header and the breadcrumb in Chromium with the real style sheet: sizes, paddings
// per window width and sidebar state, the drag-region style, weights, colours, truncation
// and the sidebar button's tooltip.
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { appRigForFile } from '../../testing/appRigForFile.ts';

const rig = appRigForFile();
let page: Page;

const longTitle = 'A very long sheet title that cannot fit the header of a narrow window at all, not even close';

beforeAll(async () => {
  const { token } = await rig.signedInUser();
  page = await rig.openApp(await rig.newContext(), { token, path: '/sheets', viewport: { width: 1000, height: 700 } });
  await rig.modules(page, { probe: '/screens/shell/testing/headerProbe.tsx' });
  await page.evaluate(
    (title) => (window as any).__modules.probe.mountHeaderProbe({ tag: 'Trips', title, extra: 'Version history' }),
    longTitle,
  );
  await page.locator('#header-probe header').waitFor();
});

function setSidebarOpen(open: boolean): Promise<void> {
  return page.evaluate((value) => (window as any).__modules.probe.setSidebarOpen(value), open);
}

/** The computed styles that matter of the probe's header, its parts and the sidebar button. */
function measure() {
  return page.evaluate(() => {
    const header = document.querySelector<HTMLElement>('#header-probe header')!;
    const style = getComputedStyle(header);
    const button = header.querySelector<HTMLElement>('button[aria-label="Show the sidebar"]');
    const region = (element: Element) =>
      (getComputedStyle(element) as unknown as Record<string, string>).webkitAppRegion;
    return {
      height: header.getBoundingClientRect().height,
      paddingLeft: style.paddingLeft,
      paddingRight: style.paddingRight,
      gap: style.columnGap,
      border: style.borderBottomWidth,
      region: region(header),
      spacerRegion: region(header.children[header.children.length - 2]!),
      button: button && {
        size: button.getBoundingClientRect().width,
        icon: button.querySelector('svg')!.getBoundingClientRect().width,
      },
    };
  });
}

describe('PageHeader in Chromium', () => {
  it('is 46 px high with its paddings per state, and a drag region', async () => {
    await setSidebarOpen(true);
    expect(await measure()).toEqual({
      height: 46,
      paddingLeft: '20px',
      paddingRight: '12px',
      gap: '8px',
      border: '1px',
      region: 'drag',
      spacerRegion: 'drag',
      button: null,
    });
    await setSidebarOpen(false);
    expect(await measure()).toMatchObject({ paddingLeft: '72px', button: { size: 28, icon: 16 } });
    await page.setViewportSize({ width: 800, height: 700 });
    await expect.poll(async () => (await measure()).paddingLeft).toBe('8px');
    await setSidebarOpen(true);
    expect(await measure()).toMatchObject({ paddingLeft: '8px', button: { size: 28, icon: 16 } });
  });

  it('the sidebar button shows the overlay in a narrow window, with its tooltip', async () => {
    const button = page.locator('#header-probe').getByRole('button', { name: 'Show the sidebar' });
    await button.hover();
    await expect.poll(() => page.getByRole('tooltip').textContent()).toBe('Show the sidebar  Ctrl+Shift+S');
    await button.click();
    expect(await page.evaluate(() => (window as any).__modules.probe.SidebarOverlayStore.get())).toBe(true);
  });

  it('draws the breadcrumb with its weights and colours, the title cut short', async () => {
    const parts = await page.evaluate(() => {
      const crumb = document
        .querySelector('#header-probe header')!
        .querySelector('[data-vorlin-drag-region] > span')!.parentElement!;
      const faint = getComputedStyle(document.documentElement).getPropertyValue('--faint').trim();
      const probe = document.createElement('span');
      probe.style.color = faint;
      document.body.append(probe);
      const faintColour = getComputedStyle(probe).color;
      probe.remove();
      return {
        faintColour,
        parts: [...crumb.children].map((part) => {
          const style = getComputedStyle(part);
          return {
            text: part.textContent,
            weight: style.fontWeight,
            colour: style.color,
            cut: part.scrollWidth > part.clientWidth,
          };
        }),
      };
    });
    const [tag, first, title, second, extra] = parts.parts;
    expect(parts.parts.map((part) => part.text)).toEqual(['Trips', '›', longTitle, '›', 'Version history']);
    expect([first!.colour, second!.colour]).toEqual([parts.faintColour, parts.faintColour]);
    expect(title).toMatchObject({ weight: '400', colour: tag!.colour, cut: true });
    expect(extra).toMatchObject({ weight: '500', cut: false });
    expect(extra!.colour).not.toBe(tag!.colour);
  });
});
