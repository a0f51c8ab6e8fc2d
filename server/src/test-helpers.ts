import type { RunningServer, ServerOptions } from './server.ts';
import { startTestModeServer } from './test-controls.ts';

/** Calls a control route of a test-mode server; fails on a refusal. */
export function controlCaller(server: RunningServer) {
  return async (method: string, path: string, body?: unknown): Promise<any> => {
    const res = await fetch(server.url + path, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${text}`);
    return text ? JSON.parse(text) : undefined;
  };
}

export interface Answer {
  status: number;
  body: any;
  headers: Headers;
}

/** A test-mode server with small helpers for calling it. */
export async function testServer(opts: ServerOptions = {}) {
  const lines: string[] = [];
  const server: RunningServer = await startTestModeServer({
    port: 0,
    dbPath: ':memory:',
    log: (l) => lines.push(l),
    ...opts,
  });

  async function call(
    method: string,
    path: string,
    init: { body?: unknown; token?: string; raw?: Buffer; type?: string } = {},
  ): Promise<Answer> {
    const headers: Record<string, string> = {};
    if (init.token) headers.authorization = `Bearer ${init.token}`;
    let body: BodyInit | undefined;
    if (init.raw) {
      body = new Uint8Array(init.raw);
      headers['content-type'] = init.type ?? 'application/octet-stream';
    } else if (init.body !== undefined) {
      body = JSON.stringify(init.body);
      headers['content-type'] = 'application/json';
    }
    const res = await fetch(server.apiBase + path, { method, headers, body });
    const text = await res.text();
    let parsed: unknown = undefined;
    if (text) {
      try {
        parsed = JSON.parse(text);
      } catch {
        parsed = text;
      }
    }
    return { status: res.status, body: parsed, headers: res.headers };
  }

  const control = controlCaller(server);

  async function user(
    email: string,
    name?: string,
  ): Promise<{ token: string; user: { id: string; name: string; email: string } }> {
    return control('POST', '/__test/users', { email, name });
  }

  return { server, call, control, user, lines };
}

export type TestServer = Awaited<ReturnType<typeof testServer>>;

/** A mutable clock for expiry tests. */
export function fakeClock(start = Date.UTC(2026, 0, 5, 9, 0, 0)) {
  let t = start;
  return { now: () => t, advance: (ms: number) => void (t += ms) };
}
