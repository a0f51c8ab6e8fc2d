// The interface's entry: what every window's page runs once, in this order.
import { QueryClientProvider } from '@tanstack/react-query';
import { RouterProvider } from '@tanstack/react-router';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { installLockPin } from '../../account/lock/lockPin.ts';
import { installSignInHints } from '../../account/signin/hints.ts';
import { defaultPreferences } from '../../engine/preferences.ts';
import { setPlatform } from '../../platform/holder.ts';
import type { Platform } from '../../platform/types.ts';
import { queryClient, setUnauthorizedHandler } from '../../sync/cache.ts';
import { setSyncServices } from '../../sync/services.ts';
import { bootSession, endSession } from '../../sync/signInSession.ts';
import { installSyncToasts } from '../../ui/syncToasts.ts';
import { watchShareLinks } from '../actions/shareLinks.ts';
import { applyLook, readLook } from '../look.ts';
import { printJobId } from '../print/printAddress.ts';
import { drawPrintPage } from '../print/printPage.tsx';
import { TooltipProvider } from '../tooltip.tsx';
import { createAppRouter } from './routes.tsx';

/** How long the pointer rests on something before its tooltip shows. */
export const tooltipDelay = 400;

export function startApp(platform: Platform, root: HTMLElement): void {
  // 1. The page's one Platform, before anything else of the interface runs.
  setPlatform(platform);

  // 2. A print window draws the print page alone and stops here.
  if (printJobId() !== null) {
    drawPrintPage(root);
    return;
  }

  // 3.
  const router = createAppRouter(platform.routes);

  // 4–5. The look before anything is drawn; applyLook sets the window's theme only in a
  // window whose document element already carries "glass".
  if (platform.glass) document.documentElement.classList.add('glass');
  const look = readLook();
  applyLook(look.appearance, look.theme);

  // What the server client, the cache and the session call back into.
  setSyncServices({ defaultPreferences });
  installSyncToasts();
  installSignInHints();

  // 6. A 401 from any cached query signs this window out locally, without asking the server.
  setUnauthorizedHandler(() => void endSession(false));

  // 7. Not awaited: the sign-in state is "loading" until it settles.
  void bootSession();

  // 8. Update checks (main window) enter with the update checks.
  // 9. Share links handed to the main window, offered once the shell is shown.
  watchShareLinks();
  // 10–11. "lock-sheets" from the host locks every sheet unlocked here; signing out forgets
  // the lock PIN's copy, which follows the user's record.
  installLockPin();
  // 12. The main window opens the sheet of a clicked notification (a normal history entry).
  if (platform.mainWindow)
    platform.push.onOpenSheet((sheetId) => void router.navigate({ to: '/sheets/$sheetId', params: { sheetId } }));

  // 13.
  createRoot(root).render(
    <StrictMode>
      <QueryClientProvider client={queryClient}>
        <TooltipProvider delayDuration={tooltipDelay}>
          <RouterProvider router={router} />
        </TooltipProvider>
      </QueryClientProvider>
    </StrictMode>,
  );
}
