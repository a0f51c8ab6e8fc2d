import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { __test } from './bridge.ts';
import { __test as holder, setPlatform } from './holder.ts';
import { serverApiBase } from './settings.ts';
import { fakeShell, removeFakeShell, type FakeAnswer } from './testing/fakeShell.ts';
import { clientClose, currentApiBase, liveUrl, send, shellSocket, type toResponse } from './transport.ts';
import { isSocketRefused, type LiveFrame } from '../sync/live/types.ts';

beforeEach(() => __test.reset());
afterEach(() => {
  removeFakeShell();
  holder.clear();
  vi.unstubAllGlobals();
});

const answer = (over: Partial<Parameters<typeof toResponse>[0]> = {}) => ({
  status: 200,
  statusText: 'OK',
  url: 'https://vorlin.yuxo.com/api/me',
  headers: [['content-type', 'application/json'] as [string, string]],
  body: btoa('{"id":"u1"}'),
  ...over,
});

describe('send', () => {
  it('puts the page origin on requests to the API, replacing the caller’s, and nothing else', async () => {
    const { calls } = fakeShell({ 'http:fetch': { ok: true, value: answer() } });
    await send(`${serverApiBase}/me`, {
      method: 'GET',
      headers: { origin: 'https://evil.example', Authorization: 'Bearer t' },
    });
    await send('https://oauth2.googleapis.com/token', {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded', Origin: 'https://kept.example' },
      body: 'code=c',
    });
    expect(calls.map((c) => c.args)).toEqual([
      {
        url: `${serverApiBase}/me`,
        method: 'GET',
        headers: [
          ['Authorization', 'Bearer t'],
          ['Origin', 'vorlin://localhost'],
        ],
        body: null,
      },
      {
        url: 'https://oauth2.googleapis.com/token',
        method: 'POST',
        headers: [
          ['Content-Type', 'application/x-www-form-urlencoded'],
          ['Origin', 'https://kept.example'],
        ],
        body: btoa('code=c'),
      },
    ]);
  });

  it('hands an address relative to the page to the web view’s fetch', async () => {
    const { calls } = fakeShell({});
    const own = vi.fn(async () => new Response('page'));
    vi.stubGlobal('fetch', own);
    const r = await send('/api/local', { method: 'GET', headers: {} });
    expect(await r.text()).toBe('page');
    expect(own).toHaveBeenCalledWith('/api/local', { method: 'GET', headers: {} });
    expect(calls).toEqual([]);
  });

  it('sends bytes and UTF-8 text as Base64', async () => {
    const { calls } = fakeShell({ 'http:fetch': { ok: true, value: answer() } });
    await send(`${serverApiBase}/me/avatar`, { method: 'PUT', headers: {}, body: new Uint8Array([0, 255, 1]) });
    await send(`${serverApiBase}/sheets`, { method: 'POST', headers: {}, body: '{"title":"Café"}' });
    expect(calls.map((c) => c.args.body)).toEqual(['AP8B', btoa('{"title":"Caf\u00c3\u00a9"}')]);
  });

  it('answers a standard response with status, headers, body and the final address', async () => {
    fakeShell({ 'http:fetch': { ok: true, value: answer({ url: 'https://vorlin.yuxo.com/api/me/' }) } });
    const r = await send(`${serverApiBase}/me`, { method: 'GET', headers: {} });
    expect(r).toBeInstanceOf(Response);
    expect([r.status, r.ok, r.statusText, r.url]).toEqual([200, true, 'OK', 'https://vorlin.yuxo.com/api/me/']);
    expect(r.headers.get('Content-Type')).toBe('application/json');
    await expect(r.json()).resolves.toEqual({ id: 'u1' });
  });

  it.each([204, 205, 304])('a %i answer has no body', async (status) => {
    fakeShell({ 'http:fetch': { ok: true, value: answer({ status, body: '' }) } });
    const r = await send(`${serverApiBase}/x`, { method: 'GET', headers: {} });
    expect(r.status).toBe(status);
    expect(r.body).toBeNull();
  });

  it.each([101, 103, 600])('a %i answer rejects with a text that names it', async (status) => {
    fakeShell({ 'http:fetch': { ok: true, value: answer({ status, body: '' }) } });
    await expect(send(`${serverApiBase}/x`, { method: 'GET', headers: {} })).rejects.toMatch(String(status));
  });

  it('keeps the answer when the reason phrase is one a response refuses', async () => {
    fakeShell({ 'http:fetch': { ok: true, value: answer({ status: 404, statusText: 'Not\nFound' }) } });
    const r = await send(`${serverApiBase}/x`, { method: 'GET', headers: {} });
    expect([r.status, r.ok]).toEqual([404, false]);
  });

  it('passes the shell’s failure on unchanged', async () => {
    const text = '"https://evil.example/" is not allowed by the scope of "http:fetch"';
    fakeShell({ 'http:fetch': { ok: false, error: text } });
    await expect(send('https://evil.example/', { method: 'GET', headers: {} })).rejects.toBe(text);
  });
});

describe('shellSocket', () => {
  const open = (answers: Record<string, FakeAnswer | ((args: any) => FakeAnswer)> = {}) => {
    const shell = fakeShell({ 'websocket:connect': { ok: true, value: '7' }, ...answers });
    const got: Array<LiveFrame | ['close', number]> = [];
    const handlers = { onMessage: (f: LiveFrame) => got.push(f), onClose: (c: number) => got.push(['close', c]) };
    return { ...shell, got, handlers };
  };

  it('listens on its own channel before connecting, with the token read on every call', async () => {
    const { calls, handlers } = open();
    let token: string | null = 'first';
    const connect = shellSocket('wss://vorlin.yuxo.com/api/sheets/s1/live', () => token);
    await connect(handlers);
    token = null;
    await connect(handlers);
    const [listen1, connect1, listen2, connect2] = calls;
    expect(listen1!.name).toBe('event:listen');
    expect(connect1!.name).toBe('websocket:connect');
    expect(listen1!.args.event).toBe(`vorlin://websocket/${connect1!.args.channel}`);
    expect(connect1!.args).toMatchObject({
      url: 'wss://vorlin.yuxo.com/api/sheets/s1/live',
      headers: [['Authorization', 'Bearer first']],
    });
    expect(connect2!.args.headers).toEqual([['Authorization', 'Bearer ']]);
    expect(connect2!.args.channel).not.toBe(connect1!.args.channel);
    expect(listen2!.name).toBe('event:listen');
  });

  it('maps the service’s messages onto the handlers', async () => {
    const { handle, calls, got, handlers } = open();
    await shellSocket('wss://x/live', () => 't')(handlers);
    const event = calls[0]!.args.event;
    handle.deliver(event, { type: 'binary', data: 'AAEC' });
    handle.deliver(event, { type: 'text', data: '{"type":"hello"}' });
    handle.deliver(event, { type: 'ping', data: '' });
    handle.deliver('vorlin://websocket/other', { type: 'text', data: 'not ours' });
    handle.deliver(event, { type: 'close', code: 4403 });
    handle.deliver(event, { type: 'text', data: 'after the close' });
    expect(got).toEqual([new Uint8Array([0, 1, 2]), '{"type":"hello"}', ['close', 4403]]);
  });

  it('a close without a code reaches the room as 1006', async () => {
    const { handle, calls, got, handlers } = open();
    await shellSocket('wss://x/live', () => 't')(handlers);
    handle.deliver(calls[0]!.args.event, { type: 'close' });
    expect(got).toEqual([['close', 1006]]);
  });

  it('sends text and bytes; closes with 1000 and its reason; failures are swallowed', async () => {
    const { calls, handlers } = open({ 'websocket:send': { ok: false, error: 'the connection is closed' } });
    const socket = await shellSocket('wss://x/live', () => 't')(handlers);
    socket.send('{"a":1}');
    socket.send(new Uint8Array([0, 255]));
    socket.close();
    await new Promise((r) => setTimeout(r, 0));
    expect(calls.slice(2).map((c) => [c.name, c.args])).toEqual([
      ['websocket:send', { id: '7', type: 'text', data: '{"a":1}' }],
      ['websocket:send', { id: '7', type: 'binary', data: 'AP8=' }],
      ['websocket:send', { id: '7', type: 'close', code: 1000, reason: 'Disconnected by client' }],
    ]);
    expect(clientClose).toEqual({ code: 1000, reason: 'Disconnected by client' });
  });

  it.each([
    ['The server did not accept the WebSocket handshake. (HTTP status 401)', 401],
    ['refused with status 403', 403],
    ['(HTTP status 429)', 429],
    ['HTTP 14030 is no status', null],
    ['Could not connect to localhost: Connection refused', null],
  ])('a refused opening “%s”', async (text, status) => {
    const { calls, handlers } = open({ 'websocket:connect': { ok: false, error: text } });
    const failure = await shellSocket('wss://x/live', () => 't')(handlers).catch((e: unknown) => e);
    if (status === null) expect(failure).toBe(text);
    else {
      expect(isSocketRefused(failure)).toBe(true);
      expect((failure as { status: number }).status).toBe(status);
    }
    expect(calls.at(-1)).toMatchObject({ name: 'event:unlisten' });
  });
});

describe('addresses', () => {
  it('currentApiBase is the Platform’s', () => {
    setPlatform({ apiBase: 'https://vorlin.yuxo.com/api' });
    expect(currentApiBase()).toBe('https://vorlin.yuxo.com/api');
  });

  it.each([
    ['https://vorlin.yuxo.com/api', 'vorlin://localhost', 'wss://vorlin.yuxo.com/api/sheets/s1/live'],
    ['http://localhost:8790/api', 'vorlin://localhost', 'ws://localhost:8790/api/sheets/s1/live'],
    ['/api', 'vorlin://localhost', 'vorlin://localhost/api/sheets/s1/live'],
    ['/api', 'http://localhost:5173', 'ws://localhost:5173/api/sheets/s1/live'],
  ])('liveUrl with the base %s in a page of %s', (apiBase, origin, expected) => {
    vi.stubGlobal('location', { origin });
    setPlatform({ apiBase });
    expect(liveUrl('s1')).toBe(expected);
  });
});
