// The frame of every signed-in page: the sidebar at the left (docked, or over the page in a
// narrow window) and the current page on the rounded main card. It also follows the user's
// look, the sidebar shortcut and incoming share links while it is shown.
import { Outlet, useRouterState } from '@tanstack/react-router';
import { useEffect, useSyncExternalStore } from 'react';
import { meQuery } from '../../sync/queries.ts';
import { cn } from '../../ui/cn.ts';
import { useOpenSheet } from '../actions/openSheet.ts';
import { useShareLinkHandler } from '../actions/shareLinks.ts';
import { applyLook } from '../look.ts';
import { matchesShortcut } from '../shortcuts.ts';
import { Sidebar } from './Sidebar.tsx';
import {
  breakpoints,
  setSidebarOverlay,
  SidebarOverlayStore,
  toggleSidebar,
  useNarrowerThan,
  useSidebarOpen,
} from './sidebarState.ts';

/** The window's key-down handler of the sidebar shortcut: the overlay in a narrow window, else the docked sidebar. */
export function onSidebarShortcut(event: KeyboardEvent): void {
  if (!matchesShortcut(event, 'sidebar')) return;
  event.preventDefault();
  if (window.innerWidth < breakpoints.sidebar) setSidebarOverlay(!SidebarOverlayStore.get());
  else toggleSidebar();
}

const overlayShadow = '0 0 0 1px rgb(0 0 0 / 0.06), 8px 0 32px rgb(0 0 0 / 0.14)';

export function ShellLayout() {
  const preference = meQuery().data?.preference;
  const open = useSidebarOpen();
  const narrow = useNarrowerThan(breakpoints.sidebar);
  const overlay = useSyncExternalStore(SidebarOverlayStore.subscribe, SidebarOverlayStore.get);
  const path = useRouterState({ select: (state) => state.location.pathname });
  const openSheet = useOpenSheet();

  useEffect(() => {
    window.addEventListener('keydown', onSidebarShortcut);
    return () => window.removeEventListener('keydown', onSidebarShortcut);
  }, []);

  useShareLinkHandler(openSheet);

  useEffect(() => {
    if (preference) applyLook(preference.appearance, preference.theme);
  }, [preference]);

  // Navigating, or the window crossing the breakpoint either way, closes the overlay.
  useEffect(() => setSidebarOverlay(false), [path, narrow]);

  const docked = open && !narrow;
  const glass = document.documentElement.classList.contains('glass');
  return (
    <div className={cn('flex h-full', glass ? 'bg-transparent' : 'bg-sidebar')}>
      {docked && <Sidebar />}
      {narrow && overlay && (
        <>
          <div
            data-slot="sidebar-scrim"
            className="fixed inset-0 z-40 bg-black/20"
            onClick={() => setSidebarOverlay(false)}
          />
          <div
            data-slot="sidebar-overlay"
            className="fixed inset-y-0 left-0 z-40 bg-sidebar"
            style={{ boxShadow: overlayShadow }}
          >
            <Sidebar />
          </div>
        </>
      )}
      <main
        className={cn(
          'my-2 mr-2 flex min-w-0 flex-1 flex-col overflow-hidden rounded-[10px] border bg-background',
          narrow ? 'ml-2' : 'min-w-[640px]',
          !narrow && !open && 'ml-2',
        )}
      >
        <Outlet />
      </main>
    </div>
  );
}
