// @vitest-environment jsdom
import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterAll, beforeEach, describe, expect, it } from 'vitest';
import { TooltipProvider } from '../tooltip.tsx';
import { HeaderSpacer, PageHeader } from './PageHeader.tsx';
import { setSidebarOpen, setSidebarOverlay, SidebarOpenStore, SidebarOverlayStore } from './sidebarState.ts';

const dragMark = 'data-vorlin-drag-region';
const initialWidth = window.innerWidth;

function setWindowWidth(width: number): void {
  act(() => {
    window.innerWidth = width;
    window.dispatchEvent(new Event('resize'));
  });
}

function renderHeader() {
  render(
    <TooltipProvider>
      <PageHeader>
        <span>Trash</span>
        <HeaderSpacer />
        <button type="button">Empty Trash</button>
      </PageHeader>
    </TooltipProvider>,
  );
  return screen.getByRole('banner');
}

const sidebarButton = () => screen.queryByRole('button', { name: 'Show the sidebar' });

beforeEach(() => {
  localStorage.clear();
  setSidebarOpen(true);
  setSidebarOverlay(false);
  setWindowWidth(1000);
});
afterAll(() => setWindowWidth(initialWidth));

describe('PageHeader', () => {
  it.each([
    {
      state: 'narrow, docked sidebar open',
      width: 800,
      open: true,
      padding: '8px',
      after: { open: true, overlay: true },
    },
    {
      state: 'narrow, docked sidebar closed',
      width: 800,
      open: false,
      padding: '8px',
      after: { open: false, overlay: true },
    },
    {
      state: 'wide, docked sidebar closed',
      width: 1000,
      open: false,
      padding: '72px',
      after: { open: true, overlay: false },
    },
  ])('$state: $padding on the left; the sidebar button sets $after', async ({ width, open, padding, after }) => {
    const user = userEvent.setup();
    setWindowWidth(width);
    setSidebarOpen(open);
    const header = renderHeader();
    expect(header.style.paddingLeft).toBe(padding);
    const button = sidebarButton();
    expect(button).not.toBeNull();
    // It comes before the page's own items.
    expect(header.firstElementChild).toBe(button);
    await user.click(button!);
    expect({ open: SidebarOpenStore.get(), overlay: SidebarOverlayStore.get() }).toEqual(after);
  });

  it('has no sidebar button and 20 px on the left while the docked sidebar is open', () => {
    const header = renderHeader();
    expect(header.style.paddingLeft).toBe('20px');
    expect(sidebarButton()).toBeNull();
    expect(header.firstElementChild?.textContent).toBe('Trash');
  });

  it('follows the sidebar flag and the window width as they change', () => {
    const header = renderHeader();
    act(() => setSidebarOpen(false));
    expect(header.style.paddingLeft).toBe('72px');
    expect(sidebarButton()).not.toBeNull();
    act(() => setSidebarOpen(true));
    expect(sidebarButton()).toBeNull();
    // Exactly 848 px still docks; one less does not.
    setWindowWidth(848);
    expect(sidebarButton()).toBeNull();
    setWindowWidth(847);
    expect(header.style.paddingLeft).toBe('8px');
    expect(sidebarButton()).not.toBeNull();
  });

  it('shows the sidebar shortcut in the button’s tooltip', async () => {
    const user = userEvent.setup();
    setSidebarOpen(false);
    renderHeader();
    await user.hover(sidebarButton()!);
    expect((await screen.findByRole('tooltip')).textContent).toBe('Show the sidebar  Ctrl+Shift+S');
  });

  it('marks the header and its spacer as drag regions, never the sidebar button', () => {
    setSidebarOpen(false);
    const header = renderHeader();
    expect(header.getAttribute(dragMark)).toBe('true');
    const spacer = screen.getByText('Trash').nextElementSibling!;
    expect(spacer.getAttribute(dragMark)).toBe('true');
    expect(spacer.childElementCount).toBe(0);
    const button = sidebarButton()!;
    expect(button.hasAttribute(dragMark)).toBe(false);
    expect(button.querySelector(`[${dragMark}]`)).toBeNull();
  });

  it('lays the extra style over its own, keeping the padding', () => {
    render(<PageHeader style={{ borderBottomColor: 'transparent' }} />);
    const header = screen.getByRole('banner');
    expect(header.style.borderBottomColor).toBe('transparent');
    expect(header.style.paddingLeft).toBe('20px');
  });
});
