import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Duplex } from 'node:stream';
import { App } from './app.ts';
import { type CodeSentHook } from './codes.ts';
import { openDatabase, prepareQueries, type Db } from './db.ts';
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
import { LiveHub } from './live.ts';
import { seedRates } from './rates.ts';
import { authRoutes } from './routes/auth.ts';
import { historyRoutes } from './routes/history.ts';
import { meRoutes } from './routes/me.ts';
import { miscRoutes } from './routes/misc.ts';
import { sharingRoutes } from './routes/sharing.ts';
import { purgeTrash, sheetRoutes } from './routes/sheets.ts';
import { tagRoutes } from './routes/tags.ts';
import { SheetDocs } from './sheet-docs.ts';
import { Versions } from './versions.ts';

export interface ServerOptions {
  port?: number;
  host?: string;
  /** The SQLite file, or ':memory:'. */
  dbPath?: string;
  log?: (line: string) => void;
  /** The clock, replaceable by tests of expiry. */
  now?: () => number;
  /** Told of every e-mailed code (this server sends no mail; the log shows them too). */
  onCodeSent?: CodeSentHook;
}

export interface RunningServer {
  url: string;
  apiBase: string;
  close(): Promise<void>;
}

export const defaultPort = 8790;
export const defaultHost = '127.0.0.1';

/** One request under "/api", matched to its route, before its body is read. */
export interface ApiRequest {
  req: IncomingMessage;
  method: string;
  url: URL;
  /** The path under "/api". */
  path: string;
  found: ReturnType<Router['match']>;
}

/** The REST API: finds a request's route, reads its body within the route's limit, answers. */
export class Api {
  constructor(
    private readonly router: Router,
    /** Runs before each route, so that what it reads is up to date. */
    private readonly beforeRoute: () => void = () => {},
  ) {}

  /** The request's route, or none for a path outside "/api". */
  request(req: IncomingMessage): ApiRequest | undefined {
    const method = (req.method ?? 'GET').toUpperCase();
    const url = new URL(req.url ?? '/', 'http://localhost');
    if (url.pathname !== '/api' && !url.pathname.startsWith('/api/')) return undefined;
    const path = url.pathname.slice('/api'.length) || '/';
    return { req, method, url, path, found: this.router.match(method, path) };
  }

  /** The body; refuses with 413 past the route's limit. */
  body(request: ApiRequest): Promise<Buffer> {
    return readBody(request.req, request.found.route?.bodyLimit ?? jsonLimit);
  }

  async answer(request: ApiRequest, raw: Buffer, res: ServerResponse): Promise<void> {
    const { found } = request;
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
    const contentType = String(request.req.headers['content-type'] ?? '');
    let parsed: Record<string, unknown> | undefined;
    const ctx: RequestContext = {
      req: request.req,
      method: request.method,
      path: request.path,
      query: request.url.searchParams,
      params: found.params,
      raw,
      contentType,
      json: () => (parsed ??= parseJsonObject(raw, contentType)),
    };
    try {
      this.beforeRoute();
      const result = await found.route.handler(ctx);
      if (result === undefined || result === noContent) return sendRaw(res, noContent);
      if (result instanceof RawAnswer) return sendRaw(res, result);
      return sendJson(res, 200, result);
    } catch (err) {
      if (err instanceof HttpError) return sendError(res, err);
      throw err;
    }
  }

  async handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const request = this.request(req);
    if (!request) return sendError(res, new HttpError(404, 'not_found'));
    let raw: Buffer;
    try {
      raw = await this.body(request);
    } catch (err) {
      return refuseBody(res, err);
    }
    await this.answer(request, raw, res);
  }
}

/** A text with its control characters (and line and paragraph separators) written as escapes. */
export function escapeControls(text: string): string {
  return text.replace(
    // eslint-disable-next-line no-control-regex -- finding them is the point
    /[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g,
    (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`,
  );
}

/** Answers a body that could not be read (too large) and closes the connection; other errors go on. */
export function refuseBody(res: ServerResponse, err: unknown): void {
  if (!(err instanceof HttpError)) throw err;
  res.setHeader('Connection', 'close');
  sendError(res, err);
}

/** Everything a server is made of before it listens. */
export interface ServerParts {
  db: Db;
  app: App;
  live: LiveHub;
  api: Api;
  log: (line: string) => void;
}

/** Opens the database and builds the documents, the live sockets and the routes over it. */
export function buildServer(opts: ServerOptions = {}): ServerParts {
  const write = opts.log ?? ((line: string) => console.log(`[vorlin-server] ${line}`));
  // Lines carry text from outside (addresses, sheet ids, messages): never raw control characters.
  const log = (line: string) => write(escapeControls(line));
  const now = opts.now ?? Date.now;
  const db = openDatabase(opts.dbPath ?? ':memory:');
  seedRates(db);
  const queries = prepareQueries(db);
  // Each edit of a document is noted for the version history, which reads the documents back.
  const versions: Versions = new Versions(db, queries, now, (sheetId) => docs.content(sheetId));
  const docs: SheetDocs = new SheetDocs(db, now, (sheetId, origin) => versions.noteEdit(sheetId, origin.userId));
  const live = new LiveHub({ queries, docs, log });
  const app = new App({ db, queries, docs, versions, live, now, log });
  docs.recover();
  purgeTrash(app);

  const router = new Router();
  authRoutes(router, app, opts.onCodeSent);
  meRoutes(router, app, opts.onCodeSent);
  sheetRoutes(router, app);
  sharingRoutes(router, app);
  tagRoutes(router, app);
  historyRoutes(router, app);
  miscRoutes(router, app);
  // Routes read the plain fields of sheets (lists, search), which edits bring up to date a moment later.
  return { db, app, live, api: new Api(router, () => docs.flushAll()), log };
}

export interface Listeners {
  request(req: IncomingMessage, res: ServerResponse): Promise<void>;
  upgrade(req: IncomingMessage, socket: Duplex, head: Buffer): void;
  /** Runs first when the server closes. */
  closing?(): void;
}

/** Listens with the given handlers over the parts; closing ends the sockets, then the database. */
export async function listen(parts: ServerParts, listeners: Listeners, opts: ServerOptions): Promise<RunningServer> {
  const { app, db, live, log } = parts;
  const server = createServer((req, res) => {
    listeners.request(req, res).catch((err: unknown) => {
      const text = err instanceof Error ? (err.stack ?? err.message) : String(err);
      text.split('\n').forEach((line, i) => log(i === 0 ? `internal error: ${line}` : `  ${line.trim()}`));
      if (!res.headersSent) sendError(res, new HttpError(500, 'internal', 'Something went wrong'));
      else res.destroy();
    });
  });
  server.on('upgrade', (req, socket, head) => {
    try {
      listeners.upgrade(req, socket, head);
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
        listeners.closing?.();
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

/** The server people run: the REST API under "/api" and the live sockets, nothing else. */
export async function startServer(opts: ServerOptions = {}): Promise<RunningServer> {
  const parts = buildServer(opts);
  return listen(
    parts,
    {
      request: (req, res) => parts.api.handle(req, res),
      upgrade: (req, socket, head) => parts.live.upgrade(req, socket, head),
    },
    opts,
  );
}
