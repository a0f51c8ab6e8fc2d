// The page's road to the servers: REST calls through the shell's HTTP service (`send`) and
// live sockets through its WebSocket service (`shellSocket`), so requests leave from the
// host and the page's own origin is no obstacle; and the addresses they go to.
import { listen, operate } from './bridge.ts';
import { fromBase64, toBase64 } from './bytes.ts';
import { platform } from './holder.ts';
import { serverApiBase } from './settings.ts';
import {
  refusalInText,
  SocketRefused,
  type LiveConnector,
  type LiveFrame,
  type LiveHandlers,
  type LiveSocket,
} from '../sync/live/types.ts';
import type { SendOptions } from '../sync/platform-contract.ts';

/** What the shell's http:fetch answers. */
interface ShellAnswer {
  status: number;
  statusText: string;
  url: string;
  headers: Array<[string, string]>;
  body: string; // Base64
}

/** The code and reason of the close a live socket sends. */
export const clientClose = { code: 1000, reason: 'Disconnected by client' } as const;

const nullBodyStatuses = new Set([101, 103, 204, 205, 304]);

function pageOrigin(): string {
  return typeof location === 'undefined' ? 'vorlin://localhost' : location.origin;
}

/** The shell's answer as a standard response, with the final address on it. */
export function toResponse(answer: ShellAnswer): Response {
  const { status } = answer;
  // A response object carries statuses 200 to 599 only.
  if (!Number.isInteger(status) || status < 200 || status > 599)
    throw `the server answered with HTTP status ${status}, which this app can't take as an answer`;
  const headers = new Headers();
  for (const [name, value] of answer.headers) {
    try {
      headers.append(name, value);
    } catch {
      // a header a response cannot hold is left out
    }
  }
  const body = nullBodyStatuses.has(status) ? null : (fromBase64(answer.body) as Uint8Array<ArrayBuffer>);
  let response: Response;
  try {
    response = new Response(body, { status, statusText: answer.statusText, headers });
  } catch {
    response = new Response(body, { status, headers }); // a reason phrase it refuses
  }
  // The constructor cannot set the final address.
  Object.defineProperty(response, 'url', { value: answer.url, enumerable: true });
  return response;
}

/**
 * An HTTP request. An address relative to the page goes to the web view's own fetch; any
 * other goes through the shell, and one under the server's API base carries the page's
 * origin as its Origin header, whatever the caller set.
 */
export async function send(url: string, options: SendOptions): Promise<Response> {
  if (url.startsWith('/')) return fetch(url, options as RequestInit);
  const toServer = url.startsWith(serverApiBase);
  const headers: Array<[string, string]> = [];
  for (const [name, value] of Object.entries(options.headers ?? {}))
    if (!(toServer && name.toLowerCase() === 'origin')) headers.push([name, value]);
  if (toServer) headers.push(['Origin', pageOrigin()]);
  const answer = await operate<ShellAnswer>('http:fetch', {
    url,
    method: options.method,
    headers,
    body: options.body === undefined ? null : toBase64(options.body),
  });
  return toResponse(answer);
}

/** What the shell's WebSocket service sends the page about one connection. */
type SocketMessage =
  | { type: 'text'; data: string }
  | { type: 'binary'; data: string }
  | { type: 'close'; code?: number }
  | { type: string };

function newChannel(): string {
  return typeof crypto !== 'undefined' && 'randomUUID' in crypto
    ? crypto.randomUUID()
    : `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

/**
 * The live-socket connector over the shell's WebSocket service. Every call opens a socket
 * with "Authorization: Bearer " and the token the getter gives at that moment. A refused
 * opening whose text names 401, 403, 404, 410 or 429 fails with `SocketRefused`.
 */
export function shellSocket(url: string, getToken: () => string | null): LiveConnector {
  return async (handlers: LiveHandlers): Promise<LiveSocket> => {
    // The page picks the channel and listens before asking: the server sends its first
    // frame as soon as the socket is open.
    const channel = newChannel();
    let closed = false;
    const unlisten = await listen(`vorlin://websocket/${channel}`, (payload) => {
      const message = payload as SocketMessage;
      if (closed) return;
      if (message.type === 'text') handlers.onMessage((message as { data: string }).data);
      else if (message.type === 'binary') handlers.onMessage(fromBase64((message as { data: string }).data));
      else if (message.type === 'close') {
        closed = true;
        unlisten();
        const code = (message as { code?: number }).code;
        handlers.onClose(typeof code === 'number' ? code : 1006);
      }
    });
    let id: string;
    try {
      id = await operate<string>('websocket:connect', {
        url,
        channel,
        headers: [['Authorization', `Bearer ${getToken() ?? ''}`]],
      });
    } catch (error) {
      unlisten();
      const status = refusalInText(String(error));
      throw status === null ? error : new SocketRefused(status);
    }
    const post = (args: Record<string, unknown>): void => {
      operate('websocket:send', { id, ...args }).catch(() => {});
    };
    return {
      send(frame: LiveFrame) {
        if (typeof frame === 'string') post({ type: 'text', data: frame });
        else post({ type: 'binary', data: toBase64(frame) });
      },
      close() {
        post({ type: 'close', ...clientClose });
      },
    };
  };
}

/** The API base of the page's Platform. */
export function currentApiBase(): string {
  return platform<{ apiBase: string }>().apiBase;
}

/** The sheet's live address: the API base with "http" turned into "ws", then "/sheets/<id>/live". */
export function liveUrl(sheetId: string): string {
  let base = currentApiBase();
  if (base.startsWith('/') && typeof location !== 'undefined') base = location.origin + base;
  return `${base.replace(/^http/, 'ws')}/sheets/${sheetId}/live`;
}
