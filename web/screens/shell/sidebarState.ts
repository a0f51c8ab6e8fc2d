// The sidebar's device-only state: whether the docked sidebar is open and how wide it is
// (both kept in local storage, read once when the window's interface loads; other windows
// don't follow later changes), whether the overlay sidebar of a narrow window shows (never
// kept), and the window widths at which the layout changes.
import { useSyncExternalStore } from 'react';

/** Window widths in px below which a part of the layout changes. */
export const breakpoints = Object.freeze({
  /** The sidebar no longer docks; it opens over the page. */
  sidebar: 848,
  /** The sheet page's details panel. */
  details: 640,
});

function subscribeToResize(listener: () => void): () => void {
  window.addEventListener('resize', listener);
  return () => window.removeEventListener('resize', listener);
}

/** The window's inner width in px; the caller is drawn again on every resize. */
export function useInnerWidth(): number {
  return useSyncExternalStore(
    subscribeToResize,
    () => window.innerWidth,
    () => 0,
  );
}

/** Whether the window's inner width is below `width` px; the caller is drawn again when that changes. */
export function useNarrowerThan(width: number): boolean {
  return useSyncExternalStore(
    subscribeToResize,
    () => window.innerWidth < width,
    () => false,
  );
}

export const sidebarWidthLimits = Object.freeze({ min: 200, max: 400, default: 244, hide: 140 });

/** The room the main card keeps when the sidebar widens: its 640 px minimum and 8 px margin. */
export const mainMinWidth = 648;

export const sidebarOpenKey = 'vorlin.sidebarOpen';
export const sidebarWidthKey = 'vorlin.sidebarWidth';

/** Rounded to a whole px, then kept within 200..400. */
export function clampSidebarWidth(width: number): number {
  if (!Number.isFinite(width)) return sidebarWidthLimits.default;
  return Math.min(sidebarWidthLimits.max, Math.max(sidebarWidthLimits.min, Math.round(width)));
}

/** The stored width; missing, 0 or unreadable gives 244. */
export function readSidebarWidth(): number {
  let stored: number;
  try {
    stored = Number(localStorage.getItem(sidebarWidthKey) ?? '');
  } catch {
    return sidebarWidthLimits.default;
  }
  if (!Number.isFinite(stored) || stored === 0) return sidebarWidthLimits.default;
  return clampSidebarWidth(stored);
}

export function storeSidebarWidth(width: number): void {
  try {
    localStorage.setItem(sidebarWidthKey, String(width));
  } catch {
    // The width holds for this window.
  }
}

/** The widest the sidebar may be drawn in a window this wide: 200..400, leaving the main card its room. */
export function sidebarMaxWidth(innerWidth: number): number {
  return Math.max(sidebarWidthLimits.min, Math.min(sidebarWidthLimits.max, innerWidth - mainMinWidth));
}

/** A narrower window narrows the drawn sidebar without touching the stored width. */
export function drawnSidebarWidth(stored: number, innerWidth: number): number {
  return Math.min(stored, sidebarMaxWidth(innerWidth));
}

export interface ValueStore<T> {
  get(): T;
  subscribe(listener: () => void): () => void;
}

/** One value per window with its subscribers; `save` runs on every change, before they hear of it. */
function valueStore<T>(initial: T, save?: (value: T) => void) {
  let value = initial;
  const listeners = new Set<() => void>();
  const store: ValueStore<T> = {
    get: () => value,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
  const set = (next: T): void => {
    value = next;
    save?.(next);
    for (const listener of [...listeners]) listener();
  };
  return { store, set };
}

function readSidebarOpen(): boolean {
  try {
    return localStorage.getItem(sidebarOpenKey) !== 'false';
  } catch {
    return true;
  }
}

const open = valueStore(readSidebarOpen(), (value) => {
  try {
    localStorage.setItem(sidebarOpenKey, value ? 'true' : 'false');
  } catch {
    // The flag holds for this window.
  }
});

/** Whether the docked sidebar is open: open unless "vorlin.sidebarOpen" held exactly "false" at load. */
export const SidebarOpenStore: ValueStore<boolean> = open.store;

export function setSidebarOpen(value: boolean): void {
  open.set(value);
}

export function toggleSidebar(): void {
  open.set(!open.store.get());
}

/** The docked-sidebar flag; the caller is drawn again when it changes. */
export function useSidebarOpen(): boolean {
  return useSyncExternalStore(SidebarOpenStore.subscribe, SidebarOpenStore.get, SidebarOpenStore.get);
}

const overlay = valueStore(false);

/** Whether the overlay sidebar of a narrow window shows; false at first, never stored. */
export const SidebarOverlayStore: ValueStore<boolean> = overlay.store;

export function setSidebarOverlay(value: boolean): void {
  overlay.set(value);
}
