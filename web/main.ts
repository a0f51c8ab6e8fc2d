// Entry of the page. The engine's WebAssembly module is loaded first: nothing of the
// interface starts before it is ready, and when it cannot load the page says so instead of
// waiting for ever. Then the page shows that the engine answers (a fixed sample sheet),
// that the native host answers through the bridge, and in the main window the links the
// app was opened with.
import { evaluateSheet } from './engine/engine.ts';
import { loadEngineModule } from './engine/module.ts';
import type { EngineOptions, LineResult } from './engine/types.ts';
import { inShell, windowLabel } from './platform/bridge.ts';
import { installContextMenuRule } from './platform/contextMenu.ts';
import { desktopPlatform } from './platform/desktopPlatform.ts';
import { platform, setPlatform } from './platform/holder.ts';
import type { Platform } from './platform/types.ts';

const startFailureText = 'Vorlin couldn’t start: its calculation engine didn’t load.';

// Money, a unit conversion and a time converted between zones (the zones' offsets come from
// the web view's Intl). The options are fixed, so the answers are the same on every device.
const sampleLines: readonly string[] = ['€49.90 × 3', '5 km in mi', '9am Tokyo in New York'];
const sampleOptions: EngineOptions = Object.freeze({
  currency: 'USD',
  units: 'metric',
  numberFormat: '1,234.56',
  timeZone: 'Europe/Berlin',
  now: Date.UTC(2026, 2, 31, 12, 0),
  rates: null,
  me: null,
});

function answerText(line: LineResult): string {
  if (line.answer) return line.answer.text;
  if (line.error) return line.error.message;
  return '';
}

function showSample(): void {
  const list = document.getElementById('sample');
  if (!list) return;
  const result = evaluateSheet(sampleLines, sampleOptions);
  list.replaceChildren(
    ...sampleLines.map((text, i) => {
      const line = result.lines[i] as LineResult;
      const item = document.createElement('li');
      const input = document.createElement('code');
      input.textContent = text;
      const answer = document.createElement('output');
      answer.textContent = answerText(line);
      answer.dataset.kind = line.kind;
      item.append(input, ' ', answer);
      return item;
    }),
  );
}

async function showDeviceName(): Promise<void> {
  const line = document.getElementById('device');
  if (!line) return;
  if (!inShell()) {
    line.textContent = 'Open this page in the Vorlin app.';
    line.dataset.state = 'outside';
    return;
  }
  try {
    const name = await platform<Platform>().deviceName();
    line.textContent = `Running on ${name} (window “${windowLabel()}”).`;
    line.dataset.state = 'ok';
  } catch (error) {
    line.textContent = `The host didn’t answer: ${String(error)}`;
    line.dataset.state = 'failed';
  }
}

function showIncomingLinks(): void {
  const list = document.getElementById('links');
  if (!list || !inShell() || windowLabel() !== 'main') return;
  let calls = 0;
  platform<Platform>().watchLinks((links) => {
    calls += 1;
    for (const link of links) {
      const item = document.createElement('li');
      item.dataset.call = String(calls);
      item.textContent = `Opened with ${link}`;
      list.append(item);
    }
    list.hidden = false;
    list.dataset.count = String(calls);
  });
}

function showStartFailure(root: HTMLElement, error: unknown): void {
  const failure = document.getElementById('failure');
  if (failure) {
    const detail = document.createElement('small');
    detail.textContent = error instanceof Error ? error.message : String(error);
    failure.replaceChildren(startFailureText, document.createElement('br'), detail);
    failure.hidden = false;
  }
  root.dataset.state = 'failed';
  root.removeAttribute('aria-busy');
}

async function start(): Promise<void> {
  const root = document.getElementById('root');
  if (!root) return;
  try {
    await loadEngineModule();
    showSample();
  } catch (error) {
    showStartFailure(root, error);
    return;
  }
  const shell = document.getElementById('shell');
  if (shell) shell.hidden = false;
  root.dataset.state = 'ready';
  root.removeAttribute('aria-busy');
  void showDeviceName();
  showIncomingLinks();
}

// The page's one Platform first, then the context-menu rule, then the interface.
setPlatform(desktopPlatform());
installContextMenuRule();
void start();
