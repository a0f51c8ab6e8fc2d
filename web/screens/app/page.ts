// What an entry page runs: the engine's module first (a print window draws no sheet of its
// own and needs none), then the page's Platform, the interface and the context-menu rule. When
// the engine cannot load, the page says so instead of waiting for ever.
import { loadEngineModule } from '../../engine/module.ts';
import { installContextMenuRule } from '../../platform/contextMenu.ts';
import type { Platform } from '../../platform/types.ts';
import { startApp } from './startApp.tsx';

export const startFailureText = 'Vorlin couldn’t start: its calculation engine didn’t load.';

/** Whether the page's address is a print window's. */
export function isPrintAddress(hash: string = location.hash): boolean {
  return hash.startsWith('#/print/');
}

function showStartFailure(root: HTMLElement, error: unknown): void {
  const failure = document.createElement('p');
  failure.id = 'failure';
  failure.setAttribute('role', 'alert');
  failure.style.cssText = 'margin:0;padding:2rem;text-align:center;font:13px system-ui,sans-serif';
  const detail = document.createElement('small');
  detail.style.opacity = '0.7';
  detail.textContent = error instanceof Error ? error.message : String(error);
  failure.append(startFailureText, document.createElement('br'), detail);
  root.replaceChildren(failure);
}

/** Starts the page with the Platform `makePlatform` builds (once the engine is there). */
export async function startPage(makePlatform: () => Platform): Promise<void> {
  const root = document.getElementById('root');
  if (!root) return;
  if (!isPrintAddress()) {
    try {
      await loadEngineModule();
    } catch (error) {
      showStartFailure(root, error);
      return;
    }
  }
  startApp(makePlatform(), root);
  if (!isPrintAddress()) installContextMenuRule();
}
