// Test mode: the production server wrapped from outside with control routes under "/__test"
// (users without sign-in, the last e-mailed codes, scripted faults of the API and of the live
// sockets, the requests received, a switch that makes a first lock PIN need an e-mailed code,
// as the product server may, a sheet's gathered edits saved as a version now), and Apple and Google sign-in over the local test identity
// provider when one is given. Only tests start a server this way; `npm run server` never loads
// this module.
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { Duplex } from 'node:stream';
import type { App } from './app.ts';
import {
  HttpError,
  jsonLimit,
  parseJsonObject,
  RawAnswer,
  readBody,
  Router,
  sendError,
  sendJson,
  sendRaw,
} from './http.ts';
import { livePath, refuse, type LiveHub, type Peer } from './live.ts';
import { seedRates } from './rates.ts';
import { createSession, normalEmail, userForEmail } from './routes/auth.ts';
import {
  buildServer,
  listen,
  refuseBody,
  type Api,
  type ApiRequest,
  type RunningServer,
  type ServerOptions,
  type ServerParts,
} from './server.ts';
import { verifiedSocialSignIn, type IdentityTrust } from './testing/social-sign-in.ts';

export type { IdentityTrust };

export interface TestModeOptions extends ServerOptions {
  /** Apple and Google sign-in check this provider's tokens (the local test identity provider);
   *  without it they answer 501 as outside test mode. */
  identity?: IdentityTrust;
}

/** A scripted misbehaviour of the API for one route (or a path prefix ending in "*"). */
export interface Fault {
  method?: string;
  path: string;
  status?: number;
  json?: unknown;
  text?: string;
  contentType?: string;
  retryAfter?: string | number;
  delayMs?: number;
  hang?: boolean;
  drop?: boolean;
  /** How many requests it applies to; unlimited until cleared when left out. */
  times?: number;
}

export interface LoggedRequest {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: unknown;
  bodyLength: number;
}

const tables = [
  'analytics_events',
  'codes',
  'code_sends',
  'pin_tries',
  'links',
  'versions',
  'sheet_tags',
  'tags',
  'former_members',
  'members',
  'sheet_updates',
  'sheets',
  'avatars',
  'sessions',
  'users',
];

type LiveFilter = { sheetId?: string; userId?: string };

/** A server in test mode: the production parts, with the control routes and faults around them. */
export async function startTestModeServer(opts: TestModeOptions = {}): Promise<RunningServer> {
  const lastCodes = new Map<string, string>();
  const parts = buildServer({ ...opts, onCodeSent: (email, code) => lastCodes.set(email.toLowerCase(), code) });
  const controls = new TestControls(parts, lastCodes);
  if (opts.identity)
    controls.routes.add('POST', '/auth/sign-in/social', verifiedSocialSignIn(parts.app, opts.identity));
  return listen(
    parts,
    {
      request: (req, res) => controls.request(req, res),
      upgrade: (req, socket, head) => controls.upgrade(req, socket, head),
      closing: () => controls.releaseHung(),
    },
    opts,
  );
}

/** The state behind the control routes that only a server started in test mode has. */
export class TestControls {
  faults: Fault[] = [];
  requests: LoggedRequest[] = [];
  readonly hung = new Set<ServerResponse>();
  /** API routes that test mode answers in place of the production server's. */
  readonly routes = new Router();
  /** A first lock PIN without an e-mailed code is refused with "code_required". */
  firstPinNeedsCode = false;
  /** The next live-socket openings answer this status instead of opening. */
  private refuseNext: { count: number; status: number } | undefined;
  private readonly app: App;
  private readonly live: LiveHub;
  private readonly api: Api;

  constructor(
    parts: ServerParts,
    /** The last code e-mailed to each address. */
    private readonly lastCodes: Map<string, string>,
  ) {
    this.app = parts.app;
    this.live = parts.live;
    this.api = parts.api;
  }

  /** Every HTTP request: control routes, then the API with the request logged and any fault applied. */
  async request(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const url = new URL(req.url ?? '/', 'http://localhost');
    if (url.pathname === '/__test' || url.pathname.startsWith('/__test/')) return this.control(req, url, res);
    const request = this.api.request(req);
    if (!request) return this.api.handle(req, res);
    const logged = request.path + url.search;
    let raw: Buffer;
    try {
      raw = await this.api.body(request);
    } catch (err) {
      this.record(req, logged, Buffer.alloc(0));
      return refuseBody(res, err);
    }
    this.record(req, logged, raw);
    const fault = this.takeFault(request.method, request.path);
    // A fault with only a delay lets the request go on to its route.
    if (fault && (await this.applyFault(fault, req, res))) return;
    const own = this.routes.match(request.method, request.path);
    await this.api.answer(this.switched(own.route ? { ...request, found: own } : request), raw, res);
  }

  /**
   * The request with the switches in force: while a first PIN needs a code, setting the PIN
   * of an account that has none without a code is refused before the route runs. A request
   * with a code goes on to the route, which checks the code before anything else.
   */
  private switched(request: ApiRequest): ApiRequest {
    const route = request.found.route;
    if (!this.firstPinNeedsCode || !route || request.method !== 'PUT' || request.path !== '/me/lock-pin')
      return request;
    const handler: typeof route.handler = (ctx) => {
      const { user } = this.app.requireCaller(ctx);
      if (ctx.json().code === undefined && user.lock_pin_hash === null)
        throw new HttpError(403, 'code_required', 'Confirm the first PIN with an e-mailed code');
      return route.handler(ctx);
    };
    return { ...request, found: { ...request.found, route: { ...route, handler } } };
  }

  /** Every upgrade: a scripted refusal, else the live socket, which in test mode also takes the
   *  token from a "bearer.<token>" subprotocol (browsers can set no header on a socket). */
  upgrade(req: IncomingMessage, socket: Duplex, head: Buffer): void {
    if (this.refuseNext && livePath.test(new URL(req.url ?? '/', 'http://localhost').pathname)) {
      const { status } = this.refuseNext;
      if (--this.refuseNext.count <= 0) this.refuseNext = undefined;
      return refuse(socket, status);
    }
    if (!/^Bearer \S+$/.test(String(req.headers.authorization ?? ''))) {
      const token = String(req.headers['sec-websocket-protocol'] ?? '')
        .split(',')
        .map((p) => p.trim())
        .find((p) => p.startsWith('bearer.'))
        ?.slice('bearer.'.length);
      if (token) req.headers.authorization = `Bearer ${token}`;
    }
    this.live.upgrade(req, socket, head);
  }

  /** Answers the request as the fault says; false when the request goes on to its route. */
  private async applyFault(fault: Fault, req: IncomingMessage, res: ServerResponse): Promise<boolean> {
    if (fault.delayMs) await new Promise((r) => setTimeout(r, fault.delayMs));
    if (fault.drop) {
      req.socket.destroy();
      return true;
    }
    if (fault.hang) {
      this.hung.add(res);
      res.on('close', () => this.hung.delete(res));
      return true;
    }
    if (fault.status === undefined && fault.json === undefined && fault.text === undefined) return false;
    const status = fault.status ?? 500;
    const headers: Record<string, string> = {};
    if (fault.retryAfter !== undefined) headers['Retry-After'] = String(fault.retryAfter);
    const [body, type] =
      fault.text !== undefined
        ? [fault.text, 'text/html; charset=utf-8']
        : fault.json !== undefined
          ? [JSON.stringify(fault.json), 'application/json']
          : ['', ''];
    sendRaw(res, new RawAnswer(status, body, fault.contentType ?? type, headers));
    return true;
  }

  private async control(req: IncomingMessage, url: URL, res: ServerResponse): Promise<void> {
    try {
      const raw = await readBody(req, jsonLimit);
      const method = (req.method ?? 'GET').toUpperCase();
      this.handle(method, url.pathname, url.searchParams, raw, String(req.headers['content-type'] ?? ''), res);
    } catch (err) {
      if (err instanceof HttpError) return sendError(res, err);
      throw err;
    }
  }

  /** Matching sockets closed with a code, or dropped without a close frame. */
  private closeWhere(filter: LiveFilter, code: number | 'drop'): number {
    const found = this.live.peers(filter);
    for (const p of found) {
      if (code === 'drop') p.ws.terminate();
      else p.ws.close(code);
    }
    return found.length;
  }

  /** The server stops (or starts again) sending to matching sockets. */
  private silence(filter: LiveFilter, silent: boolean): number {
    const found = this.live.peers(filter);
    for (const p of found) silenceSocket(p, silent);
    return found.length;
  }

  /** The first fault for this request, counted as used. */
  takeFault(method: string, path: string): Fault | undefined {
    const i = this.faults.findIndex(
      (f) =>
        (!f.method || f.method.toUpperCase() === method) &&
        (f.path.endsWith('*') ? path.startsWith(f.path.slice(0, -1)) : f.path === path),
    );
    if (i < 0) return undefined;
    const fault = this.faults[i]!;
    if (fault.times !== undefined) {
      fault.times--;
      if (fault.times <= 0) this.faults.splice(i, 1);
    }
    return fault;
  }

  record(req: IncomingMessage, path: string, raw: Buffer): void {
    const headers: Record<string, string> = {};
    for (const [k, v] of Object.entries(req.headers))
      if (v !== undefined) headers[k] = Array.isArray(v) ? v.join(', ') : v;
    let body: unknown = null;
    if (raw.length > 0) {
      const type = headers['content-type'] ?? '';
      if (/json/i.test(type)) {
        try {
          body = JSON.parse(raw.toString('utf8'));
        } catch {
          body = raw.toString('utf8');
        }
      } else if (/^text\//i.test(type)) body = raw.toString('utf8');
      else body = { base64: raw.toString('base64') };
    }
    this.requests.push({ method: req.method ?? '', path, headers, body, bodyLength: raw.length });
    if (this.requests.length > 10_000) this.requests.shift();
  }

  reset(): void {
    const db = this.app.db;
    this.closeWhere({}, 'drop');
    this.refuseNext = undefined;
    this.app.versions.close();
    this.app.docs.close();
    db.transaction(() => {
      for (const t of tables) db.prepare(`DELETE FROM ${t}`).run();
    })();
    seedRates(db);
    this.faults = [];
    this.requests = [];
    this.firstPinNeedsCode = false;
    this.lastCodes.clear();
    this.releaseHung();
  }

  releaseHung(): void {
    for (const res of this.hung) res.destroy();
    this.hung.clear();
  }

  /** Answers a request under "/__test". */
  handle(
    method: string,
    path: string,
    query: URLSearchParams,
    raw: Buffer,
    contentType: string,
    res: ServerResponse,
  ): void {
    const app = this.app;
    const route = `${method} ${path}`;
    switch (route) {
      case 'POST /__test/reset':
        this.reset();
        return sendJson(res, 200, { ok: true });
      case 'POST /__test/users': {
        const body = parseJsonObject(raw, contentType || 'application/json');
        if (typeof body.email !== 'string') throw new HttpError(400, 'invalid_request', 'email is required');
        const name = typeof body.name === 'string' ? body.name : undefined;
        const user = userForEmail(app, normalEmail(body.email), 'email', name);
        const token = createSession(app, user.id, undefined);
        return sendJson(res, 200, { user: app.userJson(user), token });
      }
      case 'GET /__test/otp': {
        const code = this.lastCodes.get((query.get('email') ?? '').trim().toLowerCase());
        if (!code) throw new HttpError(404, 'not_found', 'No code was sent to that address');
        return sendJson(res, 200, { code });
      }
      case 'POST /__test/faults': {
        const body = parseJsonObject(raw, contentType || 'application/json') as unknown as Fault;
        if (typeof body.path !== 'string' || !body.path.startsWith('/'))
          throw new HttpError(400, 'invalid_request', 'path is required');
        this.faults.push({ ...body });
        return sendJson(res, 200, { ok: true, count: this.faults.length });
      }
      case 'DELETE /__test/faults':
        this.faults = [];
        this.releaseHung();
        return sendJson(res, 200, { ok: true });
      case 'POST /__test/first-pin-code': {
        const body = parseJsonObject(raw, contentType || 'application/json');
        if (typeof body.required !== 'boolean') throw new HttpError(400, 'invalid_request', 'required is a boolean');
        this.firstPinNeedsCode = body.required;
        return sendJson(res, 200, { ok: true });
      }
      case 'GET /__test/requests':
        return sendJson(res, 200, this.requests);
      case 'DELETE /__test/requests':
        this.requests = [];
        return sendJson(res, 200, { ok: true });
      case 'POST /__test/live/close': {
        const body = parseJsonObject(raw, contentType || 'application/json');
        const code = body.code;
        if (typeof code !== 'number' || !Number.isInteger(code) || !(code === 1000 || (code >= 3000 && code <= 4999))) {
          throw new HttpError(400, 'invalid_request', 'code is 1000 or 3000 to 4999');
        }
        return sendJson(res, 200, { closed: this.closeWhere(liveFilter(body), code) });
      }
      case 'POST /__test/live/drop':
        return sendJson(res, 200, {
          closed: this.closeWhere(liveFilter(parseJsonObject(raw, contentType || 'application/json')), 'drop'),
        });
      case 'POST /__test/versions/save': {
        // The version a quiet minute would save, now: null when the sheet has no edits gathered.
        const body = parseJsonObject(raw, contentType || 'application/json');
        if (typeof body.sheetId !== 'string') throw new HttpError(400, 'invalid_request', 'sheetId is required');
        return sendJson(res, 200, { versionId: app.versions.checkpoint(body.sheetId) });
      }
      case 'POST /__test/live/silent': {
        const body = parseJsonObject(raw, contentType || 'application/json');
        return sendJson(res, 200, { sockets: this.silence(liveFilter(body), body.silent !== false) });
      }
      case 'POST /__test/live/refuse': {
        const body = parseJsonObject(raw, contentType || 'application/json');
        const status = body.status;
        const count = body.count ?? 1;
        if (typeof status !== 'number' || status < 400 || status > 599 || typeof count !== 'number' || count < 1) {
          throw new HttpError(400, 'invalid_request', 'status is 400 to 599, count at least 1');
        }
        this.refuseNext = { status, count };
        return sendJson(res, 200, { ok: true });
      }
      default:
        throw new HttpError(404, 'not_found', 'No such control route');
    }
  }
}

function liveFilter(body: Record<string, unknown>): LiveFilter {
  const filter: LiveFilter = {};
  if (typeof body.sheetId === 'string') filter.sheetId = body.sheetId;
  if (typeof body.userId === 'string') filter.userId = body.userId;
  return filter;
}

/** A silenced socket's sends go nowhere; its own send method comes back when it speaks again. */
function silenceSocket(peer: Peer, silent: boolean): void {
  const ws = peer.ws as unknown as Record<string, unknown>;
  // What is sent still counts as sent, so the server's own pacing goes on as with a peer that reads.
  if (silent) ws.send = (...args: unknown[]) => (args.at(-1) as (() => void) | undefined)?.();
  else delete ws.send;
}
