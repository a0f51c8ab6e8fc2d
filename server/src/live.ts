import type { IncomingMessage } from 'node:http';
import type { Duplex } from 'node:stream';
import { WebSocketServer, type RawData, type WebSocket } from 'ws';
import * as Y from 'yjs';
import { applyAwarenessUpdate, Awareness, encodeAwarenessUpdate, removeAwarenessStates } from 'y-protocols/awareness';
import {
  closeCodes,
  decodeFrame,
  encodePresence,
  encodeText,
  encodeUpdate,
  readPresenceEntries,
  refusedReasons,
  step1Of,
  step2Of,
  type TextFrame,
} from '../../web/sync/live/protocol.ts';
import type { LiveEvents } from './app.ts';
import type { Queries, Role } from './db.ts';
import { bearerToken } from './http.ts';
import { sha256 } from './secrets.ts';
import type { EditOrigin, SheetDocs } from './sheet-docs.ts';

/** A sheet holds at most this many lines; edits that grow it past them are refused. */
export const lineLimit = 10_000;
/** Frames above this size close the socket with 1009. */
export const frameLimit = 8 * 1024 * 1024;
/** More frames than this from one socket within the window close it with 4429. */
const frameBudget = 1000;
const frameWindowMs = 10_000;

const statusText: Record<number, string> = {
  401: 'Unauthorized',
  403: 'Forbidden',
  404: 'Not Found',
  410: 'Gone',
  429: 'Too Many Requests',
  500: 'Internal Server Error',
  503: 'Service Unavailable',
};

export interface Peer {
  ws: WebSocket;
  sheetId: string;
  userId: string;
  sessionId: string;
  role: Role;
  /** Presence client ids that this socket has published. */
  clients: Set<number>;
  frames: number;
  windowStart: number;
}

interface Room {
  awareness: Awareness;
  peers: Set<Peer>;
  unsubscribe: () => void;
}

export interface LiveHubParts {
  queries: Queries;
  docs: SheetDocs;
  log: (line: string) => void;
}

/** The path of a sheet's live socket; its one group is the sheet id as sent. */
export const livePath = /^\/api\/sheets\/([^/]+)\/live$/;

/**
 * The live socket of each sheet at "/api/sheets/<id>/live": a Yjs peer over the same sheet
 * documents the REST routes use (sync protocol and awareness, update encoding v1), with the
 * JSON text frames "hello", "role" and "refused".
 */
export class LiveHub implements LiveEvents {
  private readonly wss = new WebSocketServer({ noServer: true, maxPayload: frameLimit });
  private readonly rooms = new Map<string, Room>();
  private readonly q: Queries;
  private readonly docs: SheetDocs;
  private readonly log: (line: string) => void;

  constructor(parts: LiveHubParts) {
    this.q = parts.queries;
    this.docs = parts.docs;
    this.log = parts.log;
  }

  /** Handles an HTTP upgrade; answers a refused opening with its HTTP status. */
  upgrade(req: IncomingMessage, socket: Duplex, head: Buffer): void {
    const url = new URL(req.url ?? '/', 'http://localhost');
    const m = livePath.exec(url.pathname);
    if (!m) return refuse(socket, 404);
    let sheetId: string;
    try {
      sheetId = decodeURIComponent(m[1]!);
    } catch {
      return refuse(socket, 404);
    }
    const session = this.sessionOf(req);
    if (!session) return refuse(socket, 401);
    const sheet = this.q.sheetById.get(sheetId);
    if (!sheet) return refuse(socket, 404);
    const member = this.q.memberRole.get(sheetId, session.userId);
    if (!member) return refuse(socket, 403);
    if (sheet.deleted_at !== null) return refuse(socket, 410);
    this.wss.handleUpgrade(req, socket, head, (ws) =>
      this.join(ws, sheetId, session.userId, session.sessionId, member.role),
    );
  }

  /** The session behind "Authorization: Bearer …". */
  private sessionOf(req: IncomingMessage): { userId: string; sessionId: string } | undefined {
    const token = bearerToken(req);
    if (!token) return undefined;
    const row = this.q.sessionByToken.get(sha256(token));
    return row ? { userId: row.user_id, sessionId: row.id } : undefined;
  }

  private room(sheetId: string): Room {
    const room = this.rooms.get(sheetId);
    if (room) return room;
    const doc = this.docs.doc(sheetId);
    const awareness = new Awareness(doc);
    awareness.setLocalState(null);
    const created: Room = {
      awareness,
      peers: new Set(),
      unsubscribe: this.docs.subscribe(sheetId, (update, origin) => this.relayUpdate(created, update, origin)),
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
      frames: 0,
      windowStart: Date.now(),
    };
    room.peers.add(peer);
    ws.on('message', (data, isBinary) => {
      try {
        this.onMessage(room, peer, data, isBinary);
      } catch (err) {
        this.log(`live ${sheetId}: dropped a frame: ${(err as Error).message}`);
      }
    });
    ws.on('close', () => this.leave(room, peer));
    ws.on('error', () => {});
    this.sendText(peer, { t: 'hello', role });
    this.send(peer, step1Of(this.docs.doc(sheetId)));
    const present = [...room.awareness.getStates().keys()];
    if (present.length > 0) this.send(peer, encodePresence(encodeAwarenessUpdate(room.awareness, present)));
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
    const frame = decodeFrame(toBytes(data));
    if (!frame) throw new Error('not a frame of the live protocol');
    if (frame.kind === 'step1') this.send(peer, step2Of(this.docs.doc(peer.sheetId), frame.stateVector));
    else if (frame.kind === 'step2' || frame.kind === 'update') this.takeUpdate(peer, frame.update);
    else {
      this.trackClients(peer, frame.update);
      applyAwarenessUpdate(room.awareness, frame.update, peer);
      const relayed = encodePresence(frame.update);
      for (const other of room.peers) if (other !== peer) this.send(other, relayed);
    }
  }

  private takeUpdate(peer: Peer, update: Uint8Array): void {
    const doc = this.docs.doc(peer.sheetId);
    if (peer.role === 'viewer') {
      if (changesDoc(doc, update)) this.sendText(peer, { t: 'refused', reason: refusedReasons.viewer });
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
        this.sendText(peer, { t: 'refused', reason: refusedReasons.lines });
        return;
      }
    }
    const origin: EditOrigin = { userId: peer.userId, peer };
    this.docs.applyUpdate(peer.sheetId, update, origin);
  }

  private relayUpdate(room: Room, update: Uint8Array, origin: EditOrigin): void {
    const bytes = encodeUpdate(update);
    for (const peer of room.peers) if (peer !== origin.peer) this.send(peer, bytes);
  }

  /** Remembers which presence clients a socket speaks for, so they can be cleared when it closes. */
  private trackClients(peer: Peer, update: Uint8Array): void {
    for (const { client, state } of readPresenceEntries(update)) {
      if (state === 'null') peer.clients.delete(client);
      else peer.clients.add(client);
    }
  }

  private leave(room: Room, peer: Peer): void {
    if (!room.peers.delete(peer)) return;
    const gone = [...peer.clients].filter((c) => room.awareness.getStates().has(c));
    if (gone.length > 0) {
      removeAwarenessStates(room.awareness, gone, peer);
      const frame = encodePresence(encodeAwarenessUpdate(room.awareness, gone));
      for (const other of room.peers) this.send(other, frame);
    }
    if (room.peers.size === 0) {
      room.unsubscribe();
      room.awareness.destroy();
      this.rooms.delete(peer.sheetId);
    }
  }

  private send(peer: Peer, bytes: Uint8Array): void {
    if (peer.ws.readyState !== peer.ws.OPEN) return;
    peer.ws.send(bytes, { binary: true }, () => {});
  }

  private sendText(peer: Peer, frame: TextFrame): void {
    if (peer.ws.readyState !== peer.ws.OPEN) return;
    peer.ws.send(encodeText(frame), () => {});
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

  close(): void {
    for (const p of this.peers()) p.ws.terminate();
    for (const room of this.rooms.values()) {
      room.unsubscribe();
      room.awareness.destroy();
    }
    this.rooms.clear();
    this.wss.close();
  }
}

/** Answers an upgrade with an HTTP status instead of opening the socket. */
export function refuse(socket: Duplex, status: number): void {
  socket.end(`HTTP/1.1 ${status} ${statusText[status] ?? 'Refused'}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
  socket.destroy();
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
