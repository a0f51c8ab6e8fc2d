import type { IncomingMessage, ServerResponse } from 'node:http';

/** A refusal the routes raise; it becomes {"error": {"code", "message"}} with its status. */
export class HttpError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message?: string,
    readonly retryAfter?: number,
  ) {
    super(message ?? code);
  }
}

/** The token of an "Authorization: Bearer …" header, or none. */
export function bearerToken(req: IncomingMessage): string | undefined {
  const header = req.headers.authorization;
  return (typeof header === 'string' ? /^Bearer (\S+)$/.exec(header) : null)?.[1];
}

export const jsonLimit = 256 * 1024;
export const imageLimit = 1024 * 1024;

export type Handler = (ctx: RequestContext) => Promise<unknown> | unknown;

export interface RequestContext {
  req: IncomingMessage;
  method: string;
  /** The path under the API root, without the query. */
  path: string;
  query: URLSearchParams;
  params: Record<string, string>;
  /** The raw body (already read, within the route's limit). */
  raw: Buffer;
  contentType: string;
  json(): Record<string, unknown>;
}

/** Result of a handler that wants a non-JSON answer. */
export class RawAnswer {
  constructor(
    readonly status: number,
    readonly body: Buffer | string,
    readonly contentType: string,
    readonly headers: Record<string, string> = {},
  ) {}
}

/** Handlers return this for "204 No Content". */
export const noContent = new RawAnswer(204, '', '');

interface Route {
  method: string;
  segments: string[];
  handler: Handler;
  bodyLimit: number;
}

/** A small method + path-pattern table; ":name" segments become params. */
export class Router {
  private routes: Route[] = [];

  add(method: string, pattern: string, handler: Handler, bodyLimit = jsonLimit): void {
    this.routes.push({ method, segments: pattern.split('/').filter(Boolean), handler, bodyLimit });
  }

  /** Finds the route; `allowed` lists the methods of routes whose pattern matched when none did by method. */
  match(method: string, path: string): { route?: Route; params: Record<string, string>; allowed: string[] } {
    const parts = path.split('/').filter(Boolean);
    const allowed: string[] = [];
    for (const route of this.routes) {
      const params = matchSegments(route.segments, parts);
      if (!params) continue;
      if (route.method === method) return { route, params, allowed };
      allowed.push(route.method);
    }
    return { params: {}, allowed };
  }
}

function matchSegments(pattern: string[], parts: string[]): Record<string, string> | undefined {
  if (pattern.length !== parts.length) return undefined;
  const params: Record<string, string> = {};
  for (let i = 0; i < pattern.length; i++) {
    const p = pattern[i]!;
    const part = parts[i]!;
    if (p.startsWith(':')) {
      let value: string;
      try {
        value = decodeURIComponent(part);
      } catch {
        return undefined;
      }
      params[p.slice(1)] = value;
    } else if (p !== part) return undefined;
  }
  return params;
}

/** Reads the whole body, refusing with 413 once it passes `limit` bytes. */
export function readBody(req: IncomingMessage, limit: number): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const declared = Number(req.headers['content-length']);
    if (Number.isFinite(declared) && declared > limit) {
      reject(new HttpError(413, 'body_too_large'));
      req.resume();
      return;
    }
    const chunks: Buffer[] = [];
    let size = 0;
    let failed = false;
    req.on('data', (chunk: Buffer) => {
      if (failed) return;
      size += chunk.length;
      if (size > limit) {
        failed = true;
        reject(new HttpError(413, 'body_too_large'));
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => {
      if (!failed) resolve(Buffer.concat(chunks));
    });
    req.on('error', (err) => {
      if (!failed) reject(err);
    });
  });
}

/** Parses a JSON object body; an empty body counts as {}. */
export function parseJsonObject(raw: Buffer, contentType: string): Record<string, unknown> {
  if (raw.length === 0) return {};
  if (!/^application\/(.+\+)?json\b/i.test(contentType)) throw new HttpError(415, 'unsupported_media_type');
  let value: unknown;
  try {
    value = JSON.parse(raw.toString('utf8'));
  } catch {
    throw new HttpError(400, 'invalid_json');
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) throw new HttpError(400, 'invalid_json');
  return value as Record<string, unknown>;
}

export function sendJson(
  res: ServerResponse,
  status: number,
  value: unknown,
  headers: Record<string, string> = {},
): void {
  const body = JSON.stringify(value);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(body),
    ...headers,
  });
  res.end(body);
}

export function sendError(res: ServerResponse, err: HttpError): void {
  const headers: Record<string, string> = {};
  if (err.retryAfter !== undefined) headers['Retry-After'] = String(Math.max(1, Math.ceil(err.retryAfter)));
  sendJson(res, err.status, { error: { code: err.code, message: err.message } }, headers);
}

export function sendRaw(res: ServerResponse, answer: RawAnswer): void {
  const headers: Record<string, string | number> = { ...answer.headers };
  if (answer.contentType) headers['Content-Type'] = answer.contentType;
  if (answer.status !== 204 && answer.status !== 304) headers['Content-Length'] = Buffer.byteLength(answer.body);
  res.writeHead(answer.status, headers);
  res.end(answer.status === 204 || answer.status === 304 ? undefined : answer.body);
}

// Field readers for request bodies: each refuses a wrong type with 400 and the given code.

export function text(body: Record<string, unknown>, key: string, code = 'invalid_request'): string {
  const v = body[key];
  if (typeof v !== 'string') throw new HttpError(400, code, `${key} must be text`);
  return v;
}

export function optionalText(body: Record<string, unknown>, key: string, code = 'invalid_request'): string | undefined {
  const v = body[key];
  if (v === undefined) return undefined;
  if (typeof v !== 'string') throw new HttpError(400, code, `${key} must be text`);
  return v;
}

export function stringList(body: Record<string, unknown>, key: string, max: number): string[] {
  const v = body[key];
  if (!Array.isArray(v) || v.length > max || !v.every((x) => typeof x === 'string')) {
    throw new HttpError(400, 'invalid_request', `${key} must be a list of ids`);
  }
  return v as string[];
}
