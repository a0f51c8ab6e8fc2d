// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { __test as holder, setPlatform } from '../platform/holder.ts';
import { applyLook, isDark, LookStore, readLook, themeStyleSheet } from './look.ts';

// jsdom has no matchMedia: a stand-in for the system's colour scheme, in place (with a stored
// look) before the module loads, as the page has them.
const scheme = vi.hoisted(() => {
  const state = {
    dark: false,
    queries: [] as string[],
    listeners: [] as (() => void)[],
    /** The system switches its colour scheme. */
    switchTo(dark: boolean): void {
      state.dark = dark;
      for (const listener of state.listeners) listener();
    },
  };
  window.matchMedia = (query: string) => {
    state.queries.push(query);
    return {
      media: query,
      get matches() {
        return state.dark;
      },
      addEventListener: (_type: string, listener: () => void) => state.listeners.push(listener),
    } as unknown as MediaQueryList;
  };
  localStorage.setItem('vorlin.look', JSON.stringify({ appearance: 'dark', theme: 'blue' }));
  return state;
});

const root = document.documentElement;
const stored = (): string | null => localStorage.getItem('vorlin.look');
const tokenStyles = (): HTMLElement[] => [...document.querySelectorAll<HTMLElement>('#vorlin-tokens')];

beforeEach(() => {
  scheme.dark = false;
  root.className = '';
  root.style.colorScheme = '';
  document.head.innerHTML = '<meta charset="utf-8"><title>Vorlin</title><link rel="stylesheet" href="/assets/a.css">';
  holder.clear();
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('at load', () => {
  it('reads the stored look once and listens to the system scheme with one query', () => {
    expect(LookStore.get()).toEqual({ appearance: 'dark', theme: 'blue' });
    expect(scheme.queries).toEqual(['(prefers-color-scheme: dark)']);
    expect(scheme.listeners).toHaveLength(1);
  });
});

describe('readLook', () => {
  it.each([
    ['missing', null, { appearance: 'system', theme: null }],
    ['not JSON', '{appearance', { appearance: 'system', theme: null }],
    ['a theme without an appearance', '{"theme":"red"}', { appearance: 'system', theme: null }],
    ['an appearance without a theme', '{"appearance":"dark"}', { appearance: 'dark', theme: null }],
    ['both', '{"appearance":"light","theme":"red"}', { appearance: 'light', theme: 'red' }],
    ['an empty appearance', '{"appearance":"","theme":"red"}', { appearance: 'system', theme: null }],
    ['an appearance of no kind', '{"appearance":"sepia","theme":"red"}', { appearance: 'system', theme: null }],
    ['a theme that is no text', '{"appearance":"dark","theme":7}', { appearance: 'dark', theme: null }],
    ['JSON null', 'null', { appearance: 'system', theme: null }],
    ['a JSON text', '"dark"', { appearance: 'system', theme: null }],
  ])('%s', (_what, text, look) => {
    if (text === null) localStorage.removeItem('vorlin.look');
    else localStorage.setItem('vorlin.look', text);
    expect(readLook()).toEqual(look);
  });

  it('gives the default look when storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(readLook()).toEqual({ appearance: 'system', theme: null });
  });
});

describe('applyLook', () => {
  it('writes the theme’s sheet into one style element, the head’s first child', () => {
    applyLook('light', 'red');
    expect(tokenStyles()).toHaveLength(1);
    const style = document.head.firstElementChild!;
    expect(style.tagName).toBe('STYLE');
    expect(style.id).toBe('vorlin-tokens');
    expect(style.textContent).toBe(themeStyleSheet('red'));

    applyLook('light', null);
    expect(tokenStyles()).toHaveLength(1);
    expect(document.head.firstElementChild).toBe(style);
    expect(style.textContent).toBe(themeStyleSheet('warm'));
  });

  it('uses a style element already in the page', () => {
    document.head.insertAdjacentHTML('beforeend', '<style id="vorlin-tokens"></style>');
    const existing = document.getElementById('vorlin-tokens');
    applyLook('light', 'teal');
    expect(tokenStyles()).toEqual([existing]);
    expect(existing?.textContent).toBe(themeStyleSheet('teal'));
  });

  it.each([
    ['dark', false, true],
    ['dark', true, true],
    ['light', true, false],
    ['light', false, false],
    ['system', true, true],
    ['system', false, false],
  ] as const)('%s with the system dark %s: dark %s', (appearance, systemDark, dark) => {
    scheme.dark = systemDark;
    root.classList.toggle('dark', !dark);
    applyLook(appearance, null);
    expect(root.classList.contains('dark')).toBe(dark);
    expect(isDark()).toBe(dark);
    expect(root.style.colorScheme).toBe(dark ? 'dark' : 'light');
  });

  it('stores the look as JSON and keeps a field that is not given', () => {
    applyLook('dark', 'red');
    expect(stored()).toBe('{"appearance":"dark","theme":"red"}');
    applyLook(undefined, 'blue');
    expect(LookStore.get()).toEqual({ appearance: 'dark', theme: 'blue' });
    applyLook('light');
    expect(LookStore.get()).toEqual({ appearance: 'light', theme: 'blue' });
    applyLook('light', null);
    expect(stored()).toBe('{"appearance":"light","theme":null}');
    applyLook();
    expect(LookStore.get()).toEqual({ appearance: 'light', theme: null });
  });

  it('still applies the look when storage refuses the write', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    applyLook('dark', 'green');
    expect(isDark()).toBe(true);
    expect(LookStore.get()).toEqual({ appearance: 'dark', theme: 'green' });
    expect(document.getElementById('vorlin-tokens')?.textContent).toBe(themeStyleSheet('green'));
  });

  it('notifies subscribers once the document shows the look', () => {
    const seen: boolean[] = [];
    const stop = LookStore.subscribe(() => seen.push(isDark()));
    applyLook('dark');
    applyLook('light');
    stop();
    applyLook('dark');
    expect(seen).toEqual([true, false]);
  });
});

describe('the window theme', () => {
  it('is set only in a glass window, with the appearance', () => {
    const setWindowTheme = vi.fn(async (_appearance: string) => {});
    setPlatform({ setWindowTheme });
    applyLook('dark', null);
    expect(setWindowTheme).not.toHaveBeenCalled();

    root.classList.add('glass');
    applyLook('system', null);
    applyLook('light');
    expect(setWindowTheme.mock.calls).toEqual([['system'], ['light']]);
    expect(root.classList.contains('glass')).toBe(true);
  });

  it.each([
    [
      'a call that throws',
      () => {
        throw new Error('no window');
      },
    ],
    ['a call that rejects', () => Promise.reject('window theme refused')],
  ])('ignores %s', async (_what, failing) => {
    setPlatform({ setWindowTheme: failing });
    root.classList.add('glass');
    applyLook('dark', 'red');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(isDark()).toBe(true);
    expect(LookStore.get()).toEqual({ appearance: 'dark', theme: 'red' });
  });

  it('ignores a page without its Platform', () => {
    root.classList.add('glass');
    expect(() => applyLook('dark', null)).not.toThrow();
    expect(isDark()).toBe(true);
  });
});

describe('the system colour scheme', () => {
  it('re-applies a system look when it changes, leaving the stored look as it was', () => {
    const setWindowTheme = vi.fn();
    setPlatform({ setWindowTheme });
    root.classList.add('glass');
    applyLook('system', 'blue');
    const before = stored();
    expect(isDark()).toBe(false);

    scheme.switchTo(true);
    expect(isDark()).toBe(true);
    expect(root.style.colorScheme).toBe('dark');
    scheme.switchTo(false);
    expect(isDark()).toBe(false);
    expect(root.style.colorScheme).toBe('light');

    expect(stored()).toBe(before);
    expect(LookStore.get()).toEqual({ appearance: 'system', theme: 'blue' });
    expect(document.getElementById('vorlin-tokens')?.textContent).toBe(themeStyleSheet('blue'));
    expect(setWindowTheme.mock.calls).toEqual([['system'], ['system'], ['system']]);
  });

  it('leaves a fixed appearance alone', () => {
    applyLook('light', null);
    scheme.switchTo(true);
    expect(isDark()).toBe(false);
    applyLook('dark');
    scheme.switchTo(false);
    expect(isDark()).toBe(true);
  });
});
