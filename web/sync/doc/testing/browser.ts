// Real-browser test set-up: a Vite dev server over web/ (it compiles the modules on the fly)
// and Debian's Chromium driven by playwright-core. Pages are blank documents of the dev
// server's origin that import the modules under test.
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import { chromium, type Browser } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';

export const blankPath = '/__blank';

export interface BrowserRig {
  browser: Browser;
  origin: string;
  stop(): Promise<void>;
}

function chromiumPath(): string {
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

export interface BrowserRigOptions {
  /**
   * Packages to pre-bundle for the pages (those published only as CommonJS, such as React:
   * the dev server hands the browser only ES modules).
   */
  prebundle?: readonly string[];
}

export async function startBrowserRig(options: BrowserRigOptions = {}): Promise<BrowserRig> {
  const server: ViteDevServer = await createServer({
    configFile: false,
    root: fileURLToPath(new URL('../../../', import.meta.url)),
    // A pre-bundling cache for each worker: test files run side by side.
    cacheDir: fileURLToPath(
      new URL(`../../../../node_modules/.vite-pages-${process.env.VITEST_POOL_ID ?? '1'}`, import.meta.url),
    ),
    logLevel: 'error',
    server: { host: '127.0.0.1', port: 0, hmr: false, watch: null },
    optimizeDeps: { noDiscovery: true, include: [...(options.prebundle ?? [])] },
    plugins: [
      {
        name: 'blank-page',
        configureServer(dev) {
          dev.middlewares.use(blankPath, (_req, res) => {
            res.setHeader('content-type', 'text/html');
            res.end('<!doctype html><html><head><title>test</title></head><body></body></html>');
          });
        },
      },
    ],
  });
  await server.listen();
  const address = server.httpServer?.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  const browser = await chromium.launch({ executablePath: chromiumPath(), headless: true });
  return {
    browser,
    origin: `http://127.0.0.1:${port}`,
    async stop() {
      await browser.close();
      await server.close();
    },
  };
}
