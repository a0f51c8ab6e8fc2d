// @vitest-environment jsdom
import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FoldSection, FoldStore, setFolded, useFolded } from './fold.tsx';

const stored = (): unknown => JSON.parse(localStorage.getItem('vorlin.folded') ?? 'null');

afterEach(() => {
  for (const id of FoldStore.get()) setFolded(id, false);
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('the stored set, read when the interface loads', () => {
  async function freshStore(): Promise<ReadonlySet<string>> {
    vi.resetModules();
    const fresh = await import('./fold.tsx');
    return fresh.FoldStore.get();
  }

  it.each([
    ['nothing stored', null, []],
    ['text that is not JSON', 'sidebar.tags', []],
    ['JSON that is not an array', '{"sidebar.tags":true}', []],
    ['an array holding a non-string', '["sidebar.tags", 3]', []],
    ['an array of ids', '["sidebar.tags","panel.people"]', ['sidebar.tags', 'panel.people']],
  ])('%s', async (_case, text, expected) => {
    if (text !== null) localStorage.setItem('vorlin.folded', text);
    expect([...(await freshStore())]).toEqual(expected);
  });

  it('storage that cannot be read gives the empty set', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect((await freshStore()).size).toBe(0);
  });
});

describe('setFolded', () => {
  it('folding the same id twice keeps it folded, stored once', () => {
    setFolded('sidebar.pinned', true);
    setFolded('sidebar.pinned', true);
    expect(FoldStore.get().has('sidebar.pinned')).toBe(true);
    expect(stored()).toEqual(['sidebar.pinned']);
  });

  it('unfolding an id that is not folded changes nothing but still notifies', () => {
    setFolded('sidebar.tags', true);
    const listener = vi.fn();
    const unsubscribe = FoldStore.subscribe(listener);
    setFolded('panel.people', false);
    expect(listener).toHaveBeenCalledTimes(1);
    expect([...FoldStore.get()]).toEqual(['sidebar.tags']);
    unsubscribe();
    setFolded('sidebar.tags', false);
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it('a failed write still changes the set', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    setFolded('sidebar.recent', true);
    expect(FoldStore.get().has('sidebar.recent')).toBe(true);
  });
});

describe('FoldSection', () => {
  function Probe({ id }: { id: string }) {
    return <output>{useFolded(id) ? 'folded' : 'open'}</output>;
  }

  function Page() {
    return (
      <>
        <FoldSection id="sidebar.pinned" title="Pinned" action={<button type="button">Add</button>}>
          <a href="#one">First sheet</a>
        </FoldSection>
        <Probe id="sidebar.pinned" />
      </>
    );
  }

  it('its title button flips the fold; a folded body is inert; every reader is drawn again', async () => {
    const user = userEvent.setup();
    render(<Page />);
    const title = screen.getByRole('button', { name: 'Pinned' });
    const body = document.getElementById(title.getAttribute('aria-controls')!)!;
    expect(title.getAttribute('aria-expanded')).toBe('true');
    expect(body.hasAttribute('inert')).toBe(false);
    expect(body.textContent).toBe('First sheet');

    await user.click(title);
    expect(title.getAttribute('aria-expanded')).toBe('false');
    expect(body.hasAttribute('inert')).toBe(true);
    expect(screen.getByRole('status').textContent).toBe('folded');
    expect(stored()).toEqual(['sidebar.pinned']);

    // The action sits in the row, outside the title's button.
    expect(title.contains(screen.getByRole('button', { name: 'Add' }))).toBe(false);

    act(() => setFolded('sidebar.pinned', false));
    expect(title.getAttribute('aria-expanded')).toBe('true');
    expect(screen.getByRole('status').textContent).toBe('open');
  });
});
