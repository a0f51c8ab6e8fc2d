// @vitest-environment jsdom
import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { applyLook } from '../screens/look.ts';
import { __test as syncServices, services } from '../sync/services.ts';
import { installSyncToasts } from './syncToasts.ts';
import { endless, showToast, Toaster } from './toast.tsx';

const toasts = () => [...document.querySelectorAll<HTMLElement>('[data-sonner-toast]')];
const area = () => document.querySelector<HTMLElement>('[data-sonner-toaster]');

beforeEach(() => {
  render(<Toaster />);
});

afterEach(async () => {
  act(() => showToast.dismiss());
  await waitFor(() => expect(toasts()).toHaveLength(0));
  syncServices.reset();
  document.documentElement.className = '';
});

describe('showToast', () => {
  it('a plain toast with a description; its id closes it', async () => {
    let id: string | number = '';
    act(() => {
      id = showToast('Sharing stopped', { description: 'The link is off.' });
    });
    await screen.findByText('Sharing stopped');
    expect(screen.getByText('The link is off.')).toBeTruthy();

    act(() => showToast.dismiss(id));
    await waitFor(() => expect(screen.queryByText('Sharing stopped')).toBeNull());
  });

  it('a loading toast turns into a success toast under the same id', async () => {
    let id: string | number = '';
    act(() => {
      id = showToast.loading('Saving Groceries.md…');
    });
    await screen.findByText('Saving Groceries.md…');
    expect(toasts()[0]!.getAttribute('data-type')).toBe('loading');

    act(() => {
      expect(showToast.success('Saved as Groceries.md', { id })).toBe(id);
    });
    await screen.findByText('Saved as Groceries.md');
    expect(toasts()).toHaveLength(1);
    expect(toasts()[0]!.getAttribute('data-type')).toBe('success');
    expect(screen.queryByText('Saving Groceries.md…')).toBeNull();
  });

  it('pressing the action runs it and closes the toast', async () => {
    const user = userEvent.setup();
    const run = vi.fn();
    act(() => void showToast('Moved to Trash', { action: { label: 'Undo', run }, duration: endless }));
    await user.click(await screen.findByRole('button', { name: 'Undo' }));
    expect(run).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(screen.queryByText('Moved to Trash')).toBeNull());
  });

  it('a toast goes after 4 s unless given a duration; an endless one stays', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      act(() => {
        showToast('Copied as text');
        showToast('Saved', { duration: 10_000 });
        showToast('Join “Trip”?', { duration: endless });
      });
      await screen.findByText('Join “Trip”?');
      act(() => vi.advanceTimersByTime(4_500));
      await waitFor(() => expect(screen.queryByText('Copied as text')).toBeNull());
      expect(screen.getByText('Saved')).toBeTruthy();
      act(() => vi.advanceTimersByTime(6_000));
      await waitFor(() => expect(screen.queryByText('Saved')).toBeNull());
      act(() => vi.advanceTimersByTime(600_000));
      expect(screen.getByText('Join “Trip”?')).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });

  it('each toast gets its own id; at most three are shown, newest in front', async () => {
    const ids: (string | number)[] = [];
    act(() => {
      for (const n of [1, 2, 3, 4]) ids.push(showToast.error(`Failure ${n}`));
    });
    await screen.findByText('Failure 4');
    expect(new Set(ids).size).toBe(4);
    const visible = toasts().filter((toast) => toast.getAttribute('data-visible') === 'true');
    expect(visible.map((toast) => toast.textContent)).toEqual(['Failure 4', 'Failure 3', 'Failure 2']);
    expect(toasts().every((toast) => toast.getAttribute('data-type') === 'error')).toBe(true);
  });
});

describe('Toaster', () => {
  it('stands at the bottom centre and follows the look as it is applied', async () => {
    act(() => void showToast('One'));
    await screen.findByText('One');
    const list = area()!;
    expect(list.className).toBe('toaster group');
    expect([list.getAttribute('data-y-position'), list.getAttribute('data-x-position')]).toEqual(['bottom', 'center']);
    expect(list.getAttribute('data-sonner-theme')).toBe('light');

    act(() => applyLook('dark', null));
    expect(area()!.getAttribute('data-sonner-theme')).toBe('dark');
    act(() => applyLook('light', null));
    expect(area()!.getAttribute('data-sonner-theme')).toBe('light');
  });
});

describe('installSyncToasts', () => {
  it("shows the server client's failures as error toasts", async () => {
    installSyncToasts();
    act(() => services().errorToast('Can’t reach the server. Check your connection.'));
    const shown = await screen.findByText('Can’t reach the server. Check your connection.');
    expect(shown.closest('[data-sonner-toast]')!.getAttribute('data-type')).toBe('error');
  });
});
