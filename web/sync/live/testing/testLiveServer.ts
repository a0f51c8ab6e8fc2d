// A small live-socket server for tests: a real Yjs peer that speaks the sync and awareness
// frames, sends the JSON control frames, relays between the sockets of a sheet, and lets a
// test script every refusal, close code and silence it needs. Every frame each socket
// receives is recorded, so tests can assert on the exact bytes clients send.
import { createServer, type IncomingMessage, type Server } from 'node:http';
import type { Duplex } from 'node:stream';
import { WebSocketServer, type WebSocket } from 'ws';
import * as Y from 'yjs';
import { Awareness, applyAwarenessUpdate, encodeAwarenessUpdate, removeAwarenessStates } from 'y-protocols/awareness';
import * as protocol from '../protocol.ts';
import type { LiveFrame } from '../types.ts';

export interface TestConnection {
  readonly sheetId: string;
  readonly token: string;
  role: string;
  /** Frames received from the client, in order. */
  readonly received: LiveFrame[];
  /** Presence client ids this socket announced. */
  readonly clients: Set<number>;
  send(frame: LiveFrame): void;
  close(code: number): void;
  /** Ends the connection without a close frame (the client sees 1006). */
  drop(): void;
  readonly closed: boolean;
  /** The code of the client's close frame, once closed (1005 when it sent none). */
  readonly closeCode: number | null;
}

export interface TestServerOptions {
  /** Speak as a peer (hello, own step 1, replies, relays). Off: only record and obey the test. */
  auto?: boolean;
  /** Role per bearer token; a token not listed is refused with 401. Absent: everyone edits. */
  roles?: Record<string, string>;
  /** Most lines a sheet's body may hold before edits are refused with "lines". */
  lineLimit?: number;
  /** Delay in ms for each frame the server sends (random delays reorder frames). */
  sendDelay?: () => number;
}

interface SheetState {
  doc: Y.Doc;
  awareness: Awareness;
}

export class TestLiveServer {
  readonly connections: TestConnection[] = [];
  private readonly http: Server;
  private readonly wss = new WebSocketServer({ noServer: true });
  private readonly sheets = new Map<string, SheetState>();
  private refusals: number[] = [];
  private waiters: Array<(c: TestConnection) => void> = [];
  private silent = false;
  private offline = false;
  port = 0;

  constructor(readonly options: TestServerOptions = {}) {
    this.http = createServer((_req, res) => {
      res.statusCode = 404;
      res.end();
    });
    this.http.on('upgrade', (req, socket, head) => this.upgrade(req, socket, head));
  }

  static async start(options: TestServerOptions = {}): Promise<TestLiveServer> {
    const server = new TestLiveServer(options);
    await new Promise<void>((resolve) => server.http.listen(0, '127.0.0.1', resolve));
    const address = server.http.address();
    server.port = typeof address === 'object' && address ? address.port : 0;
    return server;
  }

  url(sheetId: string): string {
    return `ws://127.0.0.1:${this.port}/api/sheets/${sheetId}/live`;
  }

  /** The server's copy of a sheet. */
  doc(sheetId: string): Y.Doc {
    return this.sheet(sheetId).doc;
  }

  /** Refuses the next upgrades with these statuses, in order. */
  refuseNext(...statuses: number[]): void {
    this.refusals.push(...statuses);
  }

  /** Refuses every upgrade with 503 while set, as an unreachable server would. */
  setOffline(offline: boolean): void {
    this.offline = offline;
  }

  /** Stops answering and relaying (frames are still recorded). */
  goSilent(silent = true): void {
    this.silent = silent;
  }

  /** The next connection that opens (or the first one not yet taken). */
  nextConnection(): Promise<TestConnection> {
    return new Promise((resolve) => this.waiters.push(resolve));
  }

  setRole(sheetId: string, role: string): void {
    for (const c of this.open(sheetId)) {
      c.role = role;
      c.send(protocol.encodeText({ t: 'role', role }));
    }
  }

  closeAll(code: number): void {
    for (const c of this.connections) if (!c.closed) c.close(code);
  }

  dropAll(): void {
    for (const c of this.connections) if (!c.closed) c.drop();
  }

  async stop(): Promise<void> {
    for (const c of this.connections) if (!c.closed) c.drop();
    await new Promise<void>((resolve) => this.wss.close(() => resolve()));
    await new Promise<void>((resolve) => this.http.close(() => resolve()));
  }

  private sheet(sheetId: string): SheetState {
    let state = this.sheets.get(sheetId);
    if (!state) {
      const doc = new Y.Doc();
      const awareness = new Awareness(doc);
      awareness.setLocalState(null);
      state = { doc, awareness };
      this.sheets.set(sheetId, state);
    }
    return state;
  }

  private open(sheetId: string): TestConnection[] {
    return this.connections.filter((c) => c.sheetId === sheetId && !c.closed);
  }

  private upgrade(req: IncomingMessage, socket: Duplex, head: Buffer): void {
    const refuse = (status: number): void => {
      socket.end(`HTTP/1.1 ${status} Refused\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
    };
    const match = /^\/api\/sheets\/([^/]+)\/live$/.exec(new URL(req.url ?? '/', 'http://x').pathname);
    if (!match) return refuse(404);
    if (this.offline) return refuse(503);
    const status = this.refusals.shift();
    if (status !== undefined) return refuse(status);
    const auth = req.headers.authorization ?? '';
    const token = auth.startsWith('Bearer ') ? auth.slice(7) : '';
    const roles = this.options.roles;
    const role = roles ? roles[token] : 'editor';
    if (role === undefined) return refuse(401);
    const sheetId = decodeURIComponent(match[1] as string);
    this.wss.handleUpgrade(req, socket, head, (ws) => this.accept(ws, sheetId, token, role));
  }

  private accept(ws: WebSocket, sheetId: string, token: string, role: string): void {
    let closed = false;
    let closeCode: number | null = null;
    const delay = this.options.sendDelay;
    const connection: TestConnection = {
      sheetId,
      token,
      role,
      received: [],
      clients: new Set(),
      send(frame) {
        if (closed) return;
        if (!delay) ws.send(frame);
        else setTimeout(() => !closed && ws.send(frame), delay());
      },
      close(code) {
        if (!closed) ws.close(code);
      },
      drop() {
        if (!closed) ws.terminate();
      },
      get closed() {
        return closed;
      },
      get closeCode() {
        return closeCode;
      },
    };
    this.connections.push(connection);
    ws.on('message', (data, isBinary) => {
      const frame: LiveFrame = isBinary ? new Uint8Array(data as Buffer) : data.toString();
      connection.received.push(frame);
      if (this.options.auto !== false && !this.silent) this.onFrame(connection, frame);
    });
    ws.on('close', (code) => {
      closed = true;
      closeCode = code;
      this.left(connection);
    });
    if (this.options.auto !== false) {
      connection.send(protocol.encodeText({ t: 'hello', role }));
      connection.send(protocol.step1Of(this.sheet(sheetId).doc));
    }
    const waiter = this.waiters.shift();
    waiter?.(connection);
  }

  private onFrame(from: TestConnection, frame: LiveFrame): void {
    if (typeof frame === 'string') return;
    const decoded = protocol.decodeFrame(frame);
    if (!decoded) return;
    const state = this.sheet(from.sheetId);
    switch (decoded.kind) {
      case 'step1':
        from.send(protocol.step2Of(state.doc, decoded.stateVector));
        return;
      case 'step2':
      case 'update': {
        if (from.role === 'viewer') {
          from.send(protocol.encodeText({ t: 'refused', reason: protocol.refusedReasons.viewer }));
          return;
        }
        if (this.options.lineLimit !== undefined) {
          const trial = new Y.Doc();
          Y.applyUpdate(trial, Y.encodeStateAsUpdate(state.doc));
          Y.applyUpdate(trial, decoded.update);
          if (trial.getText('body').toString().split('\n').length > this.options.lineLimit) {
            from.send(protocol.encodeText({ t: 'refused', reason: protocol.refusedReasons.lines }));
            return;
          }
        }
        Y.applyUpdate(state.doc, decoded.update);
        for (const other of this.open(from.sheetId)) {
          if (other !== from) other.send(protocol.encodeUpdate(decoded.update));
        }
        return;
      }
      case 'presence': {
        for (const entry of protocol.readPresenceEntries(decoded.update)) {
          if (entry.state === 'null') from.clients.delete(entry.client);
          else from.clients.add(entry.client);
        }
        applyAwarenessUpdate(state.awareness, decoded.update, from);
        for (const other of this.open(from.sheetId)) {
          if (other !== from) other.send(protocol.encodePresence(decoded.update));
        }
        return;
      }
    }
  }

  private left(connection: TestConnection): void {
    if (connection.clients.size === 0) return;
    const state = this.sheet(connection.sheetId);
    const clients = [...connection.clients].filter((client) => state.awareness.meta.has(client));
    const gone = encodeAwarenessUpdate(state.awareness, clients, new Map());
    removeAwarenessStates(state.awareness, clients, null);
    for (const other of this.open(connection.sheetId)) other.send(protocol.encodePresence(gone));
  }
}
