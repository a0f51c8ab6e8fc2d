// A test page's print window: a recording Platform, the page shell's window-high root (as
// the app's style sheet sets it) and the print page drawn as start-up's print branch draws
// it. Browser tests load it into a blank page of the test rig (at a "#/print/" address) and
// read what happened through `window.__print`.
import { setPlatform } from '../../../platform/holder.ts';
import { PrintPage, drawPrintPage } from '../printPage.tsx';
import { createRoot } from 'react-dom/client';

export interface PrintTestPageOptions {
  /** Draw as start-up's print branch does (the default), or without lifting the shell's root. */
  lift?: boolean;
}

export interface PrintTestPage {
  /** One entry per `printed` call: the fonts' status at that moment. */
  printed: string[];
}

// The page shell's rule for html, body and #root.
const shellRule =
  'html, body, #root { height: 100%; overflow: hidden; overscroll-behavior: none; } body { margin: 0; }';

export function mountPrintTestPage(options: PrintTestPageOptions = {}): PrintTestPage {
  const page: PrintTestPage = { printed: [] };
  (window as any).__print = page;
  const style = document.createElement('style');
  style.textContent = shellRule;
  document.head.append(style);
  setPlatform({
    routes: 'hash',
    printed: async () => {
      page.printed.push(document.fonts.status);
    },
  });
  const root = document.createElement('div');
  root.id = 'root';
  document.body.append(root);
  if (options.lift ?? true) drawPrintPage(root);
  else createRoot(root).render(<PrintPage />);
  return page;
}
