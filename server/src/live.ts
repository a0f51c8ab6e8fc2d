import type { IncomingMessage } from 'node:http';
import type { Duplex } from 'node:stream';
import * as decoding from 'lib0/decoding';
import * as encoding from 'lib0/encoding';
import { WebSocketServer, type RawData, type WebSocket } from 'ws';
import * as Y from 'yjs';
import { applyAwarenessUpdate, Awareness, encodeAwarenessUpdate, removeAwarenessStates } from 'y-protocols/awareness';
import type { App, Role, SheetRow } from './app.ts';
import { sha256 } from './secrets.ts';
import type { EditOrigin } from './sheet-docs.ts';

const messageSync = 0;
const messageAwareness = 1;
const syncStep1 = 0;
const syncStep2 = 1;
const syncUpdate = 2;

/** A sheet holds at most this many lines; edits that grow it past them are refused. */
export const lineLimit = 10_000;
/** Frames above this size close the socket with 1009. */
export const frameLimit = 8 * 1024 * 1024;
/** More frames than this from one socket within the window close it with 4429. */
const frameBudget = 1000;
const frameWindowMs = 10_000;

export const closeCodes = { signedOut: 4401, removed: 4403, trashed: 4410, tooMany: 4429 } as const;

const statusText: Record<number, string> = {
  401: 'Unauthorized',
  403: 'Forbidden',
  404: 'Not Found',
  410: 'Gone',
  429: 'Too Many Requests',
  500: 'Internal Server Error',
  503: 'Service Unavailable',
};

interface Peer {
  ws: WebSocket;
  sheetId: string;
  userId: string;
  sessionId: string;
  role: Role;
  /** Presence client ids that this socket has published. */
  clients: Set<number>;
  /** Test control: the server sends this socket nothing. */
  silent: boolean;
  frames: number;
  windowStart: number;
}

interface Room {
  awareness: Awareness;
  peers: Set<Peer>;
  unsubscribe: () => void;
}

/** What the REST routes tell the live sockets. */
export interface LiveEvents {
  roleChanged(sheetId: string, userId: string, role: Role): void;
  /** The user no longer has the sheet (removed or left). */
  removed(sheetId: string, userId: string): void;
  /** The sheet went to the Trash or was deleted. */
  trashed(sheetId: string): void;
  sessionEnded(sessionId: string): void;
  userEnded(userId: string): void;
}

export const noLiveEvents: LiveEvents = {
  roleChanged() {},
  removed() {},
  trashed() {},
  sessionEnded() {},
  userEnded() {},
};

/**
 * The live socket of each sheet at "/api/sheets/<id>/live": a Yjs peer over the same sheet
 * documents the REST routes use (sync protocol and awareness, update encoding v1), with the
 * JSON text frames "hello", "role" and "refused".
 */
export class LiveHub implements LiveEvents {
  private readonly wss = new WebSocketServer({ noServer: true, maxPayload: frameLimit });
  private readonly rooms = new Map<string, Room>();
  /** Test control: the next upgrades answer this status instead of opening. */
  refuseNext: { count: number; status: number } | undefined;

  constructor(private readonly app: App) {}

  /** Handles an HTTP upgrade; answers a refused opening with its HTTP status. */
  upgrade(req: IncomingMessage, socket: Duplex, head: Buffer): void {
    const url = new URL(req.url ?? '/', 'http://localhost');
    const m = /^\/api\/sheets\/([^/]+)\/live$/.exec(url.pathname);
    if (!m) return refuse(socket, 404);
    if (this.refuseNext) {
      const { status } = this.refuseNext;
      if (--this.refuseNext.count <= 0) this.refuseNext = undefined;
      return refuse(socket, status);
    }
    let sheetId: string;
    try {
      sheetId = decodeURIComponent(m[1]!);
    } catch {
      return refuse(socket, 404);
    }
    const session = this.sessionOf(req);
    if (!session) return refuse(socket, 401);
    const sheet = this.app.db.prepare<[string], SheetRow>('SELECT * FROM sheets WHERE id = ?').get(sheetId);
    if (!sheet) return refuse(socket, 404);
    const member = this.app.db
      .prepare<[string, string], { role: Role }>('SELECT role FROM members WHERE sheet_id = ? AND user_id = ?')
      .get(sheetId, session.userId);
    if (!member) return refuse(socket, 403);
    if (sheet.deleted_at !== null) return refuse(socket, 410);
    this.wss.handleUpgrade(req, socket, head, (ws) =>
      this.join(ws, sheetId, session.userId, session.sessionId, member.role),
    );
  }

  /** The session behind "Authorization: Bearer …" (or, in test mode, a "bearer.<token>" subprotocol). */
  private sessionOf(req: IncomingMessage): { userId: string; sessionId: string } | undefined {
    let token: string | undefined;
    const header = req.headers.authorization;
    const m = typeof header === 'string' ? /^Bearer (\S+)$/.exec(header) : null;
    if (m) token = m[1];
    else if (this.app.testMode) {
      const protocols = String(req.headers['sec-websocket-protocol'] ?? '')
        .split(',')
        .map((p) => p.trim());
      token = protocols.find((p) => p.startsWith('bearer.'))?.slice('bearer.'.length);
    }
    if (!token) return undefined;
    const row = this.app.db
      .prepare<[string], { id: string; user_id: string }>('SELECT id, user_id FROM sessions WHERE token_hash = ?')
      .get(sha256(token));
    return row ? { userId: row.user_id, sessionId: row.id } : undefined;
  }

  private room(sheetId: string): Room {
    const room = this.rooms.get(sheetId);
    if (room) return room;
    const doc = this.app.docs.doc(sheetId);
    const awareness = new Awareness(doc);
    awareness.setLocalState(null);
    const created: Room = {
      awareness,
      peers: new Set(),
      unsubscribe: this.app.docs.subscribe(sheetId, (update, origin) => this.relayUpdate(created, update, origin)),
    };
    this.rooms.set(sheetId, created);
    return created;
  }

  private join(ws: WebSocket, sheetId: string, userId: string, sessionId: string, role: Role): void {
    const room = this.room(sheetId);
    const peer: Peer = {
      ws,
      sheetId,
      userId,
      sessionId,
      role,
      clients: new Set(),
      silent: false,
      frames: 0,
      windowStart: Date.now(),
    };
    room.peers.add(peer);
    ws.on('message', (data, isBinary) => {
      try {
        this.onMessage(room, peer, data, isBinary);
      } catch (err) {
        this.app.log(`live ${sheetId}: dropped a frame: ${(err as Error).message}`);
      }
    });
    ws.on('close', () => this.leave(room, peer));
    ws.on('error', () => {});
    this.sendText(peer, { t: 'hello', role });
    const doc = this.app.docs.doc(sheetId);
    const step1 = encoding.createEncoder();
    encoding.writeVarUint(step1, messageSync);
    encoding.writeVarUint(step1, syncStep1);
    encoding.writeVarUint8Array(step1, Y.encodeStateVector(doc));
    this.send(peer, encoding.toUint8Array(step1));
    const present = [...room.awareness.getStates().keys()];
    if (present.length > 0) this.send(peer, awarenessFrame(encodeAwarenessUpdate(room.awareness, present)));
  }

  private onMessage(room: Room, peer: Peer, data: RawData, isBinary: boolean): void {
    const now = Date.now();
    if (now - peer.windowStart >= frameWindowMs) {
      peer.windowStart = now;
      peer.frames = 0;
    }
    if (++peer.frames > frameBudget) {
      peer.ws.close(closeCodes.tooMany, 'too many frames');
      return;
    }
    if (!isBinary) return; // Clients send no text frames.
    const bytes = toBytes(data);
    const decoder = decoding.createDecoder(bytes);
    const kind = decoding.readVarUint(decoder);
    if (kind === messageSync) {
      const subtype = decoding.readVarUint(decoder);
      const payload = decoding.readVarUint8Array(decoder);
      if (subtype === syncStep1) {
        const reply = encoding.createEncoder();
        encoding.writeVarUint(reply, messageSync);
        encoding.writeVarUint(reply, syncStep2);
        encoding.writeVarUint8Array(reply, Y.encodeStateAsUpdate(this.app.docs.doc(peer.sheetId), payload));
        this.send(peer, encoding.toUint8Array(reply));
      } else if (subtype === syncStep2 || subtype === syncUpdate) {
        this.takeUpdate(peer, payload);
      }
    } else if (kind === messageAwareness) {
      const update = decoding.readVarUint8Array(decoder);
      this.trackClients(peer, update);
      applyAwarenessUpdate(room.awareness, update, peer);
      for (const other of room.peers) if (other !== peer) this.send(other, awarenessFrame(update));
    }
  }

  private takeUpdate(peer: Peer, update: Uint8Array): void {
    const doc = this.app.docs.doc(peer.sheetId);
    if (peer.role === 'viewer') {
      if (changesDoc(doc, update)) this.sendText(peer, { t: 'refused', reason: 'viewer' });
      return;
    }
    const lines = countLines(doc.getText('body').toString());
    // Every new line needs at least one byte of the update, so only a near-full sheet is probed.
    if (lines + update.length > lineLimit) {
      const probe = new Y.Doc();
      Y.applyUpdate(probe, Y.encodeStateAsUpdate(doc));
      Y.applyUpdate(probe, update);
      const after = countLines(probe.getText('body').toString());
      probe.destroy();
      if (after > lineLimit && after > lines) {
        this.sendText(peer, { t: 'refused', reason: 'lines' });
        return;
      }
    }
    const origin: EditOrigin = { userId: peer.userId, peer };
    this.app.docs.applyUpdate(peer.sheetId, update, origin);
  }

  private relayUpdate(room: Room, update: Uint8Array, origin: EditOrigin): void {
    const frame = encoding.createEncoder();
    encoding.writeVarUint(frame, messageSync);
    encoding.writeVarUint(frame, syncUpdate);
    encoding.writeVarUint8Array(frame, update);
    const bytes = encoding.toUint8Array(frame);
    for (const peer of room.peers) if (peer !== origin.peer) this.send(peer, bytes);
  }

  /** Remembers which presence clients a socket speaks for, so they can be cleared when it closes. */
  private trackClients(peer: Peer, update: Uint8Array): void {
    const d = decoding.createDecoder(update);
    const n = decoding.readVarUint(d);
    for (let i = 0; i < n; i++) {
      const client = decoding.readVarUint(d);
      decoding.readVarUint(d);
      const state = decoding.readVarString(d);
      if (state === 'null') peer.clients.delete(client);
      else peer.clients.add(client);
    }
  }

  private leave(room: Room, peer: Peer): void {
    if (!room.peers.delete(peer)) return;
    const gone = [...peer.clients].filter((c) => room.awareness.getStates().has(c));
    if (gone.length > 0) {
      removeAwarenessStates(room.awareness, gone, peer);
      const frame = awarenessFrame(encodeAwarenessUpdate(room.awareness, gone));
      for (const other of room.peers) this.send(other, frame);
    }
    if (room.peers.size === 0) {
      room.unsubscribe();
      room.awareness.destroy();
      this.rooms.delete(peer.sheetId);
    }
  }

  private send(peer: Peer, bytes: Uint8Array): void {
    if (peer.silent || peer.ws.readyState !== peer.ws.OPEN) return;
    peer.ws.send(bytes, { binary: true }, () => {});
  }

  private sendText(peer: Peer, value: unknown): void {
    if (peer.silent || peer.ws.readyState !== peer.ws.OPEN) return;
    peer.ws.send(JSON.stringify(value), () => {});
  }

  /** Every open socket matching the filter. */
  peers(filter: { sheetId?: string; userId?: string; sessionId?: string } = {}): Peer[] {
    const found: Peer[] = [];
    for (const [sheetId, room] of this.rooms) {
      if (filter.sheetId !== undefined && filter.sheetId !== sheetId) continue;
      for (const p of room.peers) {
        if (filter.userId !== undefined && p.userId !== filter.userId) continue;
        if (filter.sessionId !== undefined && p.sessionId !== filter.sessionId) continue;
        found.push(p);
      }
    }
    return found;
  }

  roleChanged(sheetId: string, userId: string, role: Role): void {
    for (const p of this.peers({ sheetId, userId })) {
      p.role = role;
      this.sendText(p, { t: 'role', role });
    }
  }

  removed(sheetId: string, userId: string): void {
    for (const p of this.peers({ sheetId, userId })) p.ws.close(closeCodes.removed, 'removed');
  }

  trashed(sheetId: string): void {
    for (const p of this.peers({ sheetId })) p.ws.close(closeCodes.trashed, 'trashed');
  }

  sessionEnded(sessionId: string): void {
    for (const p of this.peers({ sessionId })) p.ws.close(closeCodes.signedOut, 'signed out');
  }

  userEnded(userId: string): void {
    for (const p of this.peers({ userId })) p.ws.close(closeCodes.signedOut, 'signed out');
  }

  /** Test control: closes matching sockets with a code, or drops them without a close frame. */
  closeWhere(filter: { sheetId?: string; userId?: string }, code: number | 'drop'): number {
    const found = this.peers(filter);
    for (const p of found) {
      if (code === 'drop') p.ws.terminate();
      else p.ws.close(code);
    }
    return found.length;
  }

  /** Test control: the server stops (or starts again) sending to matching sockets. */
  silence(filter: { sheetId?: string; userId?: string }, silent: boolean): number {
    const found = this.peers(filter);
    for (const p of found) p.silent = silent;
    return found.length;
  }

  close(): void {
    for (const p of this.peers()) p.ws.terminate();
    for (const room of this.rooms.values()) {
      room.unsubscribe();
      room.awareness.destroy();
    }
    this.rooms.clear();
    this.refuseNext = undefined;
    this.wss.close();
  }
}

function refuse(socket: Duplex, status: number): void {
  socket.end(`HTTP/1.1 ${status} ${statusText[status] ?? 'Refused'}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
  socket.destroy();
}

function awarenessFrame(update: Uint8Array): Uint8Array {
  const e = encoding.createEncoder();
  encoding.writeVarUint(e, messageAwareness);
  encoding.writeVarUint8Array(e, update);
  return encoding.toUint8Array(e);
}

function toBytes(data: RawData): Uint8Array {
  if (Array.isArray(data)) return new Uint8Array(Buffer.concat(data));
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
}

function countLines(text: string): number {
  if (text === '') return 0;
  let n = 1;
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) n++;
  return n;
}

/** Whether applying an update would change the document (a step 2 with nothing new does not). */
function changesDoc(doc: Y.Doc, update: Uint8Array): boolean {
  const probe = new Y.Doc();
  Y.applyUpdate(probe, Y.encodeStateAsUpdate(doc));
  let changed = false;
  probe.on('update', () => {
    changed = true;
  });
  Y.applyUpdate(probe, update);
  probe.destroy();
  return changed;
}
