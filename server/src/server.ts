import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { App } from './app.ts';
import { openDatabase } from './db.ts';
import { LiveHub } from './live.ts';
import {
  HttpError,
  jsonLimit,
  noContent,
  parseJsonObject,
  RawAnswer,
  readBody,
  Router,
  sendError,
  sendJson,
  sendRaw,
  type RequestContext,
} from './http.ts';
import { seedRates } from './rates.ts';
import { authRoutes } from './routes/auth.ts';
import { historyRoutes } from './routes/history.ts';
import { meRoutes } from './routes/me.ts';
import { miscRoutes } from './routes/misc.ts';
import { sharingRoutes } from './routes/sharing.ts';
import { purgeTrash, sheetRoutes } from './routes/sheets.ts';
import { tagRoutes } from './routes/tags.ts';
import { TestControls } from './test-controls.ts';

export interface ServerOptions {
  port?: number;
  host?: string;
  /** Adds the control routes under "/__test"; never for a server people use. */
  testMode?: boolean;
  /** The SQLite file, or ':memory:'. */
  dbPath?: string;
  log?: (line: string) => void;
  /** The clock, replaceable by tests of expiry. */
  now?: () => number;
}

export interface RunningServer {
  url: string;
  apiBase: string;
  close(): Promise<void>;
}

export const defaultPort = 8790;
export const defaultHost = '127.0.0.1';

export async function startServer(opts: ServerOptions = {}): Promise<RunningServer> {
  const log = opts.log ?? ((line: string) => console.log(`[vorlin-server] ${line}`));
  const db = openDatabase(opts.dbPath ?? ':memory:');
  const app = new App(db, opts.now ?? Date.now, log, opts.testMode === true);
  seedRates(db);
  purgeTrash(app);
  const live = new LiveHub(app);
  app.live = live;
  const controls = app.testMode ? new TestControls(app, live) : undefined;
  const lastCodes = controls?.lastCodes ?? new Map<string, string>();

  const router = new Router();
  authRoutes(router, app, lastCodes);
  meRoutes(router, app, lastCodes);
  sheetRoutes(router, app);
  sharingRoutes(router, app);
  tagRoutes(router, app);
  historyRoutes(router, app);
  miscRoutes(router, app);

  const server = createServer((req, res) => {
    handle(req, res).catch((err: unknown) => {
      log(`internal error: ${err instanceof Error ? (err.stack ?? err.message) : String(err)}`);
      if (!res.headersSent) sendError(res, new HttpError(500, 'internal', 'Something went wrong'));
      else res.destroy();
    });
  });

  async function handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const method = (req.method ?? 'GET').toUpperCase();
    const url = new URL(req.url ?? '/', 'http://localhost');
    const pathname = url.pathname;
    const contentType = String(req.headers['content-type'] ?? '');

    if (pathname === '/__test' || pathname.startsWith('/__test/')) {
      if (!controls) return sendError(res, new HttpError(404, 'not_found'));
      try {
        const raw = await readBody(req, jsonLimit);
        controls.handle(method, pathname, url.searchParams, raw, contentType, res);
      } catch (err) {
        if (err instanceof HttpError) return sendError(res, err);
        throw err;
      }
      return;
    }

    if (pathname !== '/api' && !pathname.startsWith('/api/')) return sendError(res, new HttpError(404, 'not_found'));
    const path = pathname.slice('/api'.length) || '/';
    const found = router.match(method, path);

    let raw: Buffer;
    try {
      raw = await readBody(req, found.route?.bodyLimit ?? jsonLimit);
    } catch (err) {
      controls?.record(req, path + url.search, Buffer.alloc(0));
      if (err instanceof HttpError) {
        res.setHeader('Connection', 'close');
        return sendError(res, err);
      }
      throw err;
    }

    if (controls) {
      controls.record(req, path + url.search, raw);
      const fault = controls.takeFault(method, path);
      if (fault) {
        if (fault.delayMs) await new Promise((r) => setTimeout(r, fault.delayMs));
        if (fault.drop) {
          req.socket.destroy();
          return;
        }
        if (fault.hang) {
          controls.hung.add(res);
          res.on('close', () => controls.hung.delete(res));
          return;
        }
        const answers = fault.status !== undefined || fault.json !== undefined || fault.text !== undefined;
        if (answers) {
          const status = fault.status ?? 500;
          const headers: Record<string, string> = {};
          if (fault.retryAfter !== undefined) headers['Retry-After'] = String(fault.retryAfter);
          if (fault.text !== undefined) {
            return sendRaw(
              res,
              new RawAnswer(status, fault.text, fault.contentType ?? 'text/html; charset=utf-8', headers),
            );
          }
          if (fault.json !== undefined) {
            return sendRaw(
              res,
              new RawAnswer(status, JSON.stringify(fault.json), fault.contentType ?? 'application/json', headers),
            );
          }
          return sendRaw(res, new RawAnswer(status, '', fault.contentType ?? '', headers));
        }
        // A fault with only a delay lets the request go on to its route.
      }
    }

    if (!found.route) {
      if (found.allowed.length > 0) {
        return sendJson(
          res,
          405,
          { error: { code: 'method_not_allowed', message: 'Method not allowed' } },
          { Allow: found.allowed.join(', ') },
        );
      }
      return sendError(res, new HttpError(404, 'not_found', 'No such route'));
    }

    let parsed: Record<string, unknown> | undefined;
    const ctx: RequestContext = {
      req,
      method,
      path,
      query: url.searchParams,
      params: found.params,
      raw,
      contentType,
      json: () => (parsed ??= parseJsonObject(raw, contentType)),
    };
    try {
      const result = await found.route.handler(ctx);
      if (result === undefined || result === noContent) return sendRaw(res, noContent);
      if (result instanceof RawAnswer) return sendRaw(res, result);
      return sendJson(res, 200, result);
    } catch (err) {
      if (err instanceof HttpError) return sendError(res, err);
      throw err;
    }
  }

  server.on('upgrade', (req, socket, head) => {
    try {
      live.upgrade(req, socket, head);
    } catch (err) {
      log(`live socket opening failed: ${err instanceof Error ? err.message : String(err)}`);
      socket.destroy();
    }
  });

  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(opts.port ?? defaultPort, opts.host ?? defaultHost, () => {
      server.off('error', reject);
      resolve();
    });
  });
  const address = server.address() as AddressInfo;
  const host = address.family === 'IPv6' ? `[${address.address}]` : address.address;
  const url = `http://${host}:${address.port}`;
  app.baseUrl = url;

  let closed: Promise<void> | undefined;
  return {
    url,
    apiBase: `${url}/api`,
    close: () =>
      (closed ??= new Promise<void>((resolve) => {
        controls?.releaseHung();
        live.close();
        server.close(() => {
          app.close();
          db.close();
          resolve();
        });
        server.closeAllConnections();
      })),
  };
}
