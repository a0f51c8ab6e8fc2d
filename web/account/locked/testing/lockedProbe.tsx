// Browser tests only: draws LockedSheetPage for a sheet over the running app's page, in the
// app's own React, cache and style sheet, until the sheet route shows it. The app's gate
// still draws the PIN dialog host, so the dialog the page asks for opens above it.
import { StrictMode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { TooltipProvider } from '../../../screens/tooltip.tsx';
import { LockedSheetPage, type LockedSheetPageProps } from '../LockedSheetPage.tsx';

export { isUnlocked, lockAllNow, unlockedSheets } from '../../unlocked.ts';

let root: Root | undefined;
let host: HTMLElement | undefined;

export function mountLockedPage(props: LockedSheetPageProps): void {
  unmountLockedPage();
  host = document.createElement('div');
  host.id = 'locked-probe';
  // Under the dialogs' layer (z-index 50), over the app's own page.
  host.style.cssText = 'position:fixed;inset:0;z-index:10;display:flex;flex-direction:column';
  document.body.append(host);
  root = createRoot(host);
  root.render(
    <StrictMode>
      <TooltipProvider delayDuration={400}>
        <LockedSheetPage {...props} />
      </TooltipProvider>
    </StrictMode>,
  );
}

export function unmountLockedPage(): void {
  root?.unmount();
  host?.remove();
  root = undefined;
  host = undefined;
}
