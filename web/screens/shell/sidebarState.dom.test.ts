// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  clampSidebarWidth,
  drawnSidebarWidth,
  readSidebarWidth,
  sidebarMaxWidth,
  sidebarOpenKey,
  sidebarWidthKey,
  storeSidebarWidth,
} from './sidebarState.ts';

/** The module as a window loads it, with storage as it is now. */
async function freshState() {
  vi.resetModules();
  return import('./sidebarState.ts');
}

function failingStorage(method: 'getItem' | 'setItem') {
  return vi.spyOn(Storage.prototype, method).mockImplementation(() => {
    throw new DOMException('refused', 'SecurityError');
  });
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('the sidebar width', () => {
  it.each([
    ['0', 244],
    ['abc', 244],
    [null, 244],
    ['', 244],
    ['1000', 400],
    ['150', 200],
    ['-20', 200],
    ['300.6', 301],
  ])('stored %j reads as %d', (stored, width) => {
    if (stored !== null) localStorage.setItem(sidebarWidthKey, stored);
    expect(readSidebarWidth()).toBe(width);
  });

  it('reads 244 when storage refuses, and ignores a refused write', () => {
    failingStorage('getItem');
    expect(readSidebarWidth()).toBe(244);
    failingStorage('setItem');
    expect(() => storeSidebarWidth(300)).not.toThrow();
  });

  it('stores the width as a decimal number', () => {
    storeSidebarWidth(312);
    expect(localStorage.getItem(sidebarWidthKey)).toBe('312');
    expect(readSidebarWidth()).toBe(312);
  });

  it('clamps to whole px within 200..400', () => {
    expect([139, 199.4, 250.5, 401].map(clampSidebarWidth)).toEqual([200, 200, 251, 400]);
  });

  it.each([
    // [stored, window width, drawn]
    [380, 1000, 352],
    [300, 1000, 300],
    [400, 2000, 400],
    [380, 800, 200],
    [244, 600, 200],
  ])('stored %d in a %d px window draws %d', (stored, innerWidth, drawn) => {
    expect(drawnSidebarWidth(stored, innerWidth)).toBe(drawn);
    expect(sidebarMaxWidth(innerWidth)).toBeGreaterThanOrEqual(drawn);
  });
});

describe('SidebarOpenStore', () => {
  it.each([
    [null, true],
    ['true', true],
    ['false', false],
    ['False', true],
    ['0', true],
  ])('stored %j starts as %s', async (stored, open) => {
    if (stored !== null) localStorage.setItem(sidebarOpenKey, stored);
    const { SidebarOpenStore } = await freshState();
    expect(SidebarOpenStore.get()).toBe(open);
  });

  it('starts open when storage cannot be read', async () => {
    localStorage.setItem(sidebarOpenKey, 'false');
    failingStorage('getItem');
    const { SidebarOpenStore } = await freshState();
    expect(SidebarOpenStore.get()).toBe(true);
  });

  it('stores every change and tells the subscribers; a refused write still changes the window', async () => {
    const { SidebarOpenStore, setSidebarOpen, toggleSidebar } = await freshState();
    const heard: boolean[] = [];
    const stop = SidebarOpenStore.subscribe(() => heard.push(SidebarOpenStore.get()));
    toggleSidebar();
    expect(localStorage.getItem(sidebarOpenKey)).toBe('false');
    setSidebarOpen(true);
    expect(localStorage.getItem(sidebarOpenKey)).toBe('true');
    failingStorage('setItem');
    toggleSidebar();
    stop();
    setSidebarOpen(true);
    expect(heard).toEqual([false, true, false]);
    expect(localStorage.getItem(sidebarOpenKey)).toBe('true');
  });

  it('useSidebarOpen draws again on every change', async () => {
    const { toggleSidebar, useSidebarOpen } = await freshState();
    const { result } = renderHook(() => useSidebarOpen());
    expect(result.current).toBe(true);
    act(() => toggleSidebar());
    expect(result.current).toBe(false);
  });
});

describe('SidebarOverlayStore', () => {
  it('starts hidden, is never stored and tells the subscribers', async () => {
    const { SidebarOverlayStore, setSidebarOverlay } = await freshState();
    const listener = vi.fn();
    SidebarOverlayStore.subscribe(listener);
    expect(SidebarOverlayStore.get()).toBe(false);
    setSidebarOverlay(true);
    expect(SidebarOverlayStore.get()).toBe(true);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(localStorage.length).toBe(0);
  });
});
