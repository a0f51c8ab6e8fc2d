// The outside world of the platform window tests, on localhost:8790 (the one plain-HTTP
// address the permission sets allow), so each case runs it in a network namespace of its
// own. Every request is logged to standard output as one JSON line; the test reads them.
//   /api/...            HTTP and WebSocket cases (echo, redirects, PNG, 204, oversize,
//                       refused, silent and closing sockets)
//   /clipboard/text|png what the clipboard holds now, read with xclip
//   /report/<name>      a page's report: logged as {"report": name, "value": …}
//   /wait/<name>        answered once the test writes "release <name>" to standard input
//   /files/<file>       a file of the folder named by --files
//   /vorlin/latest.json the manifest of the current scenario (POST /scenario/<name>):
//                       --files/latest-<name>.json
//   /installed-hash     SHA-256 of the file named by --installed
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import http from 'node:http';
import { join, normalize } from 'node:path';
import { createInterface } from 'node:readline';
import { parseArgs } from 'node:util';
import { WebSocketServer } from 'ws';

const { values: opts } = parseArgs({ options: { files: { type: 'string' }, installed: { type: 'string' } } });
const log = (entry) => console.log(JSON.stringify(entry));

const released = new Set();
const waiting = new Map(); // name → [response]
createInterface({ input: process.stdin }).on('line', (line) => {
  const [word, name] = line.trim().split(/\s+/);
  if (word !== 'release' || !name) return;
  released.add(name);
  for (const res of waiting.get(name) ?? []) res.end('released');
  waiting.delete(name);
});

// 2×2 PNG: red, green, blue, half-transparent white.
const png = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAABHNCSVQICAgIfAhkiAAAABlJREFUCJkFwQENAAAIwCDcLG7yCyJpR+IeP4AGgY6DXyYAAAAASUVORK5CYII=',
  'base64',
);
const oversize = 33 * 1024 * 1024;
let scenario = 'none';

function clipboard(type) {
  const args = ['-selection', 'clipboard', '-o', ...(type ? ['-t', type] : [])];
  try {
    return execFileSync('xclip', args, { timeout: 5000 });
  } catch {
    return Buffer.alloc(0);
  }
}

const windowTestUser = {
  user: {
    id: 'u-window',
    name: 'Window Test',
    username: 'windowtest',
    email: 'window@example.org',
    avatarUrl: null,
    avatarColor: null,
  },
  preference: {
    currency: 'CAD',
    units: 'metric',
    numberFormat: '1,234.56',
    appearance: 'system',
    accent: null,
    theme: null,
    notifySharedEdits: true,
    sheetsView: null,
    updatedAt: 1,
  },
  hasLockPin: false,
  lockPinUpdatedAt: null,
  signInWith: ['email'],
};

function route(req, res, body) {
  const url = new URL(req.url, 'http://localhost:8790');
  const path = url.pathname;
  const send = (status, data = '', headers = {}) => {
    res.writeHead(status, headers);
    res.end(data);
  };
  // The record of a user past onboarding, for cases that draw the signed-in app.
  if (path === '/api/me' && req.headers.authorization === 'Bearer window-test-token')
    return send(200, JSON.stringify(windowTestUser), { 'content-type': 'application/json' });
  if (path === '/api/echo')
    return send(201, JSON.stringify({ method: req.method, url: req.url, headers: req.headers, body: body.toString() }), {
      'content-type': 'application/json',
      'x-test': 'yes',
    });
  if (path === '/api/redirect-in') return send(302, '', { location: '/api/echo?via=redirect' });
  if (path === '/api/redirect-post') return send(303, '', { location: '/api/echo?via=303' });
  if (path === '/api/redirect-out') return send(302, '', { location: 'https://example.invalid/stolen' });
  if (path === '/api/redirect-numeric') return send(307, '', { location: 'http://127.0.0.1:8790/api/echo' });
  if (path === '/api/redirect-loop') return send(302, '', { location: '/api/redirect-loop' });
  if (path === '/api/png') return send(200, png, { 'content-type': 'image/png' });
  if (path === '/api/empty') return send(204);
  if (path === '/api/oversize') {
    // No length announced: the limit must hold while reading.
    res.writeHead(200, { 'content-type': 'application/octet-stream' });
    const chunk = Buffer.alloc(1024 * 1024, 0x61);
    let sent = 0;
    const more = () => {
      while (sent < oversize) {
        sent += chunk.length;
        if (!res.write(chunk)) return void res.once('drain', more);
      }
      res.end();
    };
    return more();
  }
  if (path === '/api/oversize-announced') return send(200, Buffer.alloc(oversize, 0x61));
  if (path === '/clipboard/text') return send(200, clipboard(null));
  if (path === '/clipboard/png') return send(200, clipboard('image/png').toString('base64'));
  if (path.startsWith('/report/')) {
    log({ report: path.slice('/report/'.length), value: JSON.parse(body.toString() || 'null') });
    return send(204);
  }
  if (path.startsWith('/wait/')) {
    const name = path.slice('/wait/'.length);
    if (released.has(name)) return send(200, 'released');
    res.writeHead(200);
    return waiting.set(name, [...(waiting.get(name) ?? []), res]);
  }
  if (path.startsWith('/scenario/') && req.method === 'POST') {
    scenario = path.slice('/scenario/'.length);
    return send(204);
  }
  if (path === '/installed-hash')
    return send(200, opts.installed ? createHash('sha256').update(readFileSync(opts.installed)).digest('hex') : '');
  const file =
    path === '/vorlin/latest.json' ? `latest-${scenario}.json` : path.startsWith('/files/') ? path.slice(7) : null;
  if (file !== null && opts.files) {
    const full = normalize(join(opts.files, file));
    if (full.startsWith(normalize(opts.files)) && existsSync(full)) return send(200, readFileSync(full));
  }
  send(404);
}

const server = http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const body = Buffer.concat(chunks);
    log({ method: req.method, path: req.url, origin: req.headers.origin ?? null });
    route(req, res, body);
  });
});

const wss = new WebSocketServer({ noServer: true });
server.on('upgrade', (req, socket, head) => {
  const path = new URL(req.url, 'http://localhost:8790').pathname;
  log({ upgrade: req.url, authorization: req.headers.authorization ?? null });
  if (path === '/api/ws/refuse') {
    socket.end('HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
    return;
  }
  wss.handleUpgrade(req, socket, head, (ws) => {
    // The server speaks first, as the live server sends its sync step at once.
    ws.send(`hello ${req.headers.authorization ?? ''}`);
    if (path === '/api/ws/silent') {
      // Answers nothing from now on, not even pings.
      ws._socket.pause();
      ws.pong = () => {};
      return;
    }
    ws.on('message', (data, isBinary) => {
      const text = isBinary ? null : data.toString();
      if (text === 'close 4403') return ws.close(4403, 'gone');
      if (text === 'drop') return ws.terminate();
      if (text === 'close without code') return ws.close();
      ws.send(data, { binary: isBinary });
    });
    ws.on('close', (code, reason) => log({ closed: req.url, code, reason: reason.toString() }));
  });
});

server.on('error', (e) => {
  console.log(JSON.stringify({ error: e.code === 'EADDRINUSE' ? 'busy' : e.message }));
  process.exit(0);
});
server.listen({ port: 8790, host: '::', ipv6Only: false }, () => log({ ready: true }));
