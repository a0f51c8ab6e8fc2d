import type { IncomingMessage, ServerResponse } from 'node:http';
import type { App } from './app.ts';
import { HttpError, parseJsonObject, sendJson } from './http.ts';
import type { LiveHub } from './live.ts';
import { seedRates } from './rates.ts';
import { createSession, normalEmail, userForEmail } from './routes/auth.ts';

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
  'members',
  'sheet_updates',
  'sheets',
  'avatars',
  'sessions',
  'users',
];

/** The state behind the control routes that only a server started in test mode has. */
export class TestControls {
  faults: Fault[] = [];
  requests: LoggedRequest[] = [];
  readonly lastCodes = new Map<string, string>();
  readonly hung = new Set<ServerResponse>();

  constructor(
    private readonly app: App,
    private readonly live: LiveHub,
  ) {}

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
    this.live.closeWhere({}, 'drop');
    this.live.refuseNext = undefined;
    this.app.versions.close();
    this.app.docs.close();
    db.transaction(() => {
      for (const t of tables) db.prepare(`DELETE FROM ${t}`).run();
    })();
    seedRates(db);
    this.faults = [];
    this.requests = [];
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
        return sendJson(res, 200, { closed: this.live.closeWhere(liveFilter(body), code) });
      }
      case 'POST /__test/live/drop':
        return sendJson(res, 200, {
          closed: this.live.closeWhere(liveFilter(parseJsonObject(raw, contentType || 'application/json')), 'drop'),
        });
      case 'POST /__test/live/silent': {
        const body = parseJsonObject(raw, contentType || 'application/json');
        return sendJson(res, 200, { sockets: this.live.silence(liveFilter(body), body.silent !== false) });
      }
      case 'POST /__test/live/refuse': {
        const body = parseJsonObject(raw, contentType || 'application/json');
        const status = body.status;
        const count = body.count ?? 1;
        if (typeof status !== 'number' || status < 400 || status > 599 || typeof count !== 'number' || count < 1) {
          throw new HttpError(400, 'invalid_request', 'status is 400 to 599, count at least 1');
        }
        this.live.refuseNext = { status, count };
        return sendJson(res, 200, { ok: true });
      }
      default:
        throw new HttpError(404, 'not_found', 'No such control route');
    }
  }
}

function liveFilter(body: Record<string, unknown>): { sheetId?: string; userId?: string } {
  const filter: { sheetId?: string; userId?: string } = {};
  if (typeof body.sheetId === 'string') filter.sheetId = body.sheetId;
  if (typeof body.userId === 'string') filter.userId = body.userId;
  return filter;
}
