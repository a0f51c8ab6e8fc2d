// The module in a real browser: Debian's Chromium loads the face through a Vite dev server
// (as the web view loads the built front end) and evaluates a sheet with it.
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromium, type Browser } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';

let server: ViteDevServer;
let browser: Browser;
let origin: string;

beforeAll(async () => {
  server = await createServer({
    configFile: false,
    root: fileURLToPath(new URL('../', import.meta.url)),
    logLevel: 'error',
    server: { host: '127.0.0.1', port: 0, hmr: false, watch: null },
    optimizeDeps: { noDiscovery: true, include: [] },
    plugins: [
      {
        name: 'blank-page',
        configureServer(dev) {
          dev.middlewares.use('/__engine-blank', (_req, res) => {
            res.setHeader('content-type', 'text/html');
            res.end('<!doctype html><html><head><title>engine</title></head><body></body></html>');
          });
        },
      },
    ],
  });
  await server.listen();
  const address = server.httpServer?.address();
  origin = `http://127.0.0.1:${typeof address === 'object' && address ? address.port : 0}`;
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  browser = await chromium.launch({ executablePath, headless: true });
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

describe('the engine module in Chromium', () => {
  it('loads, evaluates with time zones from Intl, and recovers from a defect', async () => {
    const page = await browser.newPage();
    await page.goto(`${origin}/__engine-blank`);
    // A script text, not a function: the test runner would rewrite a function's imports.
    const out = (await page.evaluate(`(async () => {
      const { loadEngineModule, __test } = await import('/engine/module.ts');
      const { createEngine } = await import('/engine/engine.ts');
      await loadEngineModule();
      const options = {
        currency: 'EUR',
        units: 'metric',
        numberFormat: '1.234,56',
        timeZone: 'Asia/Tokyo',
        now: Date.UTC(2026, 0, 1, 20, 0),
        rates: { base: 'EUR', rates: { USD: 1.1 } },
        me: null,
      };
      const engine = createEngine();
      const first = engine.evaluate('1234.5 * 2\\n10 EUR in USD\\ntoday\\n2 km in m', options);
      let defect = '';
      try {
        __test.forceDefect();
      } catch (e) {
        defect = e instanceof Error ? e.message : 'not an Error';
      }
      const again = createEngine().evaluate('2 + 3', options);
      return { answers: first.lines.map((l) => l.answer?.text ?? null), defect, again: again.lines[0].answer.text };
    })()`)) as { answers: (string | null)[]; defect: string; again: string };
    expect(out.answers).toEqual(['2.469', '11,00 USD', 'Fri, Jan 2', '2.000 m']);
    expect(out.defect).toMatch(/^The engine failed/);
    expect(out.again).toBe('5');
    await page.close();
  });
});
