// The editor lab's test rig: a Vite dev server over web/ that serves the lab page and test
// modules (React prebundled), proxies "/api" — HTTP and the live socket — to the local
// server so that pages share the API's origin, and Debian's Chromium through
// playwright-core. Between the proxy and the server sits a relay that can cut the
// connection, as a lost network would.
import { execFileSync } from 'node:child_process';
import type { IncomingMessage } from 'node:http';
import { createServer as createTcpServer, connect, type Socket } from 'node:net';
import type { Duplex } from 'node:stream';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser } from 'playwright-core';
import { createLogger, createServer, type ViteDevServer } from 'vite';

export const blankPath = '/__blank';
export const labPath = '/editor/testing/lab.html';

export interface LabRig {
  browser: Browser;
  /** The dev server's origin; the API is at origin + "/api". */
  origin: string;
  /** Cuts the way to the server (every open connection too), or restores it. */
  cut(on: boolean): void;
  stop(): Promise<void>;
}

/** A TCP relay to `target` ("host:port") that can refuse and drop connections. */
async function startRelay(target: URL) {
  let cut = false;
  const open = new Set<Socket>();
  const server = createTcpServer((socket) => {
    if (cut) {
      socket.destroy();
      return;
    }
    const upstream = connect(Number(target.port), target.hostname);
    for (const end of [socket, upstream]) {
      open.add(end);
      end.on('error', () => {});
      end.on('close', () => {
        open.delete(end);
        socket.destroy();
        upstream.destroy();
      });
    }
    socket.pipe(upstream).pipe(socket);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return {
    url: `http://127.0.0.1:${port}`,
    cut(on: boolean) {
      cut = on;
      if (on) for (const socket of open) socket.destroy();
    },
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}

function chromiumPath(): string {
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

/** Starts the rig; with `serverUrl` (the local server's address) "/api" reaches that server. */
export async function startLabRig(serverUrl?: string): Promise<LabRig> {
  const relay = serverUrl ? await startRelay(new URL(serverUrl)) : null;
  const pageSockets = new Set<Duplex>();
  let cutNow = false;
  // The proxy reports every connection the cut breaks; those are what the cut is for.
  const logger = createLogger('error');
  const logError = logger.error.bind(logger);
  logger.error = (message, options) => {
    if (!/proxy error/.test(message)) logError(message, options);
  };
  const server: ViteDevServer = await createServer({
    configFile: false,
    root: fileURLToPath(new URL('../../', import.meta.url)),
    // A pre-bundling cache for each worker: test files run side by side.
    cacheDir: fileURLToPath(
      new URL(`../../../node_modules/.vite-lab-${process.env.VITEST_POOL_ID ?? '1'}`, import.meta.url),
    ),
    customLogger: logger,
    server: {
      host: '127.0.0.1',
      port: 0,
      hmr: false,
      watch: null,
      proxy: relay ? { '/api': { target: relay.url, ws: true } } : {},
    },
    optimizeDeps: {
      noDiscovery: true,
      include: ['react', 'react-dom', 'react-dom/client', 'react/jsx-runtime', 'react/jsx-dev-runtime'],
    },
    plugins: [
      {
        // The proxy leaves a page's socket open when the server side goes: the rig closes
        // the pages' live sockets itself while the way to the server is cut.
        name: 'live-socket-cut',
        configureServer(dev) {
          dev.httpServer?.prependListener('upgrade', (request: IncomingMessage, socket: Duplex) => {
            if (!request.url?.startsWith('/api/')) return;
            if (cutNow) {
              socket.destroy();
              return;
            }
            pageSockets.add(socket);
            socket.on('close', () => pageSockets.delete(socket));
          });
        },
      },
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
    cut(on) {
      cutNow = on;
      relay?.cut(on);
      if (on) for (const socket of pageSockets) socket.destroy();
    },
    async stop() {
      await browser.close();
      await server.close();
      await relay?.close();
    },
  };
}
