import { readFileSync } from 'node:fs';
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
  writePresenceEntries,
  type TextFrame,
} from '../../web/sync/live/protocol.ts';
import type { LiveEvents } from './app.ts';
import type { Queries, Role } from './db.ts';
import { bearerToken } from './http.ts';
import { sha256 } from './secrets.ts';
import type { EditOrigin, SheetDocs } from './sheet-docs.ts';

/** A sheet holds at most this many lines; edits that grow it past them are refused ("lines"). */
export const lineLimit = 10_000;
/** A sheet's text holds at most this many characters (UTF-16 code units); past it edits are refused ("size"). */
export const textLimit = 2_000_000;
/** Frames above this size close the socket with 1009. */
export const frameLimit = 8 * 1024 * 1024;
/** More frames than this from one socket within the window close it with 4429. */
export const frameBudget = 1000;
const frameWindowMs = 10_000;
/** Bytes of updates held back (waiting for what they build on) per sheet; past it the socket closes with 4429. */
export const pendingLimit = 1024 * 1024;
/** Bytes queued for a socket that does not read; staying above it for `slowReaderMs` closes it with 4429. */
export const sendBufferLimit = 16 * 1024 * 1024;
const slowReaderMs = 1_000;
/** Open live sockets per user and per sheet; past them a new socket closes with 4429. */
export const socketsPerUser = 50;
export const socketsPerSheet = 500;
/** File descriptors kept free for REST requests and the database, whatever the live sockets take. */
const descriptorReserve = 256;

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
  /** Presence client ids this socket may speak for: those of its own updates and of its first presence. */
  owned: Set<number>;
  /** Presence client ids that this socket has published. */
  clients: Set<number>;
  presenceSeen: boolean;
  frames: number;
  windowStart: number;
  /** A full-state reply is on its way; a step 1 that comes meanwhile waits here (the latest one). */
  replying: boolean;
  nextStep1: Uint8Array | undefined;
  slowTimer: ReturnType<typeof setTimeout> | undefined;
}

interface Room {
  awareness: Awareness;
  peers: Set<Peer>;
  unsubscribe: () => void;
  release: () => void;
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
 * JSON text frames "hello", "role" and "refused". Every socket is held to the limits above,
 * so that no member can take the server's memory, descriptors or time for the others.
 */
export class LiveHub implements LiveEvents {
  private readonly wss = new WebSocketServer({ noServer: true, maxPayload: frameLimit });
  private readonly rooms = new Map<string, Room>();
  private readonly perUser = new Map<string, number>();
  private open = 0;
  private readonly socketLimit = Math.max(socketsPerSheet, openFileLimit() - descriptorReserve);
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
    // As on REST: a sheet the user never had answers as one that does not exist.
    const sheet = this.q.sheetState.get(sheetId);
    const member = sheet && this.q.memberRole.get(sheetId, session.userId);
    if (!sheet || !member)
      return refuse(socket, sheet && this.q.isFormerMember.get(sheetId, session.userId) ? 403 : 404);
    if (sheet.deleted_at !== null) return refuse(socket, 410);
    this.wss.handleUpgrade(req, socket, head, (ws) => {
      const room = this.rooms.get(sheetId);
      if (
        (this.perUser.get(session.userId) ?? 0) >= socketsPerUser ||
        (room?.peers.size ?? 0) >= socketsPerSheet ||
        this.open >= this.socketLimit
      ) {
        ws.on('error', () => {});
        ws.close(closeCodes.tooMany, 'too many sockets');
        return;
      }
      this.join(ws, sheetId, session.userId, session.sessionId, member.role);
    });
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
    const release = this.docs.hold(sheetId);
    const awareness = new Awareness(this.docs.doc(sheetId));
    awareness.setLocalState(null);
    const created: Room = {
      awareness,
      peers: new Set(),
      unsubscribe: this.docs.subscribe(sheetId, (update, origin) => this.relayUpdate(created, update, origin)),
      release,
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
      owned: new Set(),
      clients: new Set(),
      presenceSeen: false,
      frames: 0,
      windowStart: Date.now(),
      replying: false,
      nextStep1: undefined,
      slowTimer: undefined,
    };
    room.peers.add(peer);
    this.open++;
    this.perUser.set(userId, (this.perUser.get(userId) ?? 0) + 1);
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
    if (frame.kind === 'step1') this.reply(peer, frame.stateVector);
    else if (frame.kind === 'step2' || frame.kind === 'update') this.takeUpdate(peer, frame.update);
    else this.takePresence(room, peer, frame.update);
  }

  /** Answers a step 1, one full-state reply at a time: a socket that does not read gets no more. */
  private reply(peer: Peer, stateVector: Uint8Array): void {
    if (peer.replying) {
      peer.nextStep1 = stateVector;
      return;
    }
    peer.replying = true;
    this.send(peer, step2Of(this.docs.doc(peer.sheetId), stateVector), () => {
      peer.replying = false;
      const next = peer.nextStep1;
      peer.nextStep1 = undefined;
      if (next && peer.ws.readyState === peer.ws.OPEN) this.reply(peer, next);
    });
  }

  private takeUpdate(peer: Peer, update: Uint8Array): void {
    const doc = this.docs.doc(peer.sheetId);
    if (peer.role === 'viewer') {
      if (changesDoc(doc, update)) this.sendText(peer, { t: 'refused', reason: refusedReasons.viewer });
      return;
    }
    const refusal = this.refusal(peer.sheetId, doc, update);
    if (refusal) {
      this.sendText(peer, { t: 'refused', reason: refusal });
      return;
    }
    const origin: EditOrigin = { userId: peer.userId, peer };
    this.docs.applyUpdate(peer.sheetId, update, origin);
    for (const client of Y.parseUpdateMeta(update).to.keys()) peer.owned.add(client);
    if (this.docs.measure(peer.sheetId).pending > pendingLimit) {
      this.docs.dropPending(peer.sheetId);
      peer.ws.close(closeCodes.tooMany, 'too many updates waiting for others');
    }
  }

  /**
   * The limit an update would break, or none. Every new line or character needs at least one
   * byte of the update, so only an update that could reach a limit, or one that could bring in
   * updates held back (whose text it does not carry), is tried on a copy first.
   */
  private refusal(sheetId: string, doc: Y.Doc, update: Uint8Array): string | undefined {
    const before = this.docs.measure(sheetId);
    const near = before.lines + update.length > lineLimit || before.chars + update.length > textLimit;
    if (!near && !mayRelease(doc, update)) return undefined;
    const probe = new Y.Doc();
    Y.applyUpdate(probe, Y.encodeStateAsUpdate(doc));
    Y.applyUpdate(probe, update);
    const text = probe.getText('body').toString();
    probe.destroy();
    const lines = text === '' ? 0 : text.split('\n').length;
    if (lines > lineLimit && lines > before.lines) return refusedReasons.lines;
    if (text.length > textLimit && text.length > before.chars) return refusedReasons.size;
    return undefined;
  }

  /** Relays presence for the clients this socket speaks for; entries naming others are dropped. */
  private takePresence(room: Room, peer: Peer, update: Uint8Array): void {
    const entries = readPresenceEntries(update);
    if (!peer.presenceSeen) {
      peer.presenceSeen = true;
      for (const { client } of entries) if (!this.claimed(room, peer, client)) peer.owned.add(client);
    }
    const own = entries.filter((e) => peer.owned.has(e.client));
    if (own.length === 0) return;
    const checked = own.length === entries.length ? update : writePresenceEntries(own);
    for (const { client, state } of own) {
      if (state === 'null') peer.clients.delete(client);
      else peer.clients.add(client);
    }
    applyAwarenessUpdate(room.awareness, checked, peer);
    const relayed = encodePresence(checked);
    for (const other of room.peers) if (other !== peer) this.send(other, relayed);
  }

  /** Whether another socket of the room already speaks for this client. */
  private claimed(room: Room, peer: Peer, client: number): boolean {
    for (const other of room.peers) if (other !== peer && other.owned.has(client)) return true;
    return false;
  }

  private relayUpdate(room: Room, update: Uint8Array, origin: EditOrigin): void {
    const bytes = encodeUpdate(update);
    for (const peer of room.peers) if (peer !== origin.peer) this.send(peer, bytes);
  }

  private leave(room: Room, peer: Peer): void {
    if (!room.peers.delete(peer)) return;
    clearTimeout(peer.slowTimer);
    this.open--;
    const left = (this.perUser.get(peer.userId) ?? 1) - 1;
    if (left > 0) this.perUser.set(peer.userId, left);
    else this.perUser.delete(peer.userId);
    const gone = [...peer.clients].filter((c) => room.awareness.getStates().has(c));
    if (gone.length > 0) {
      removeAwarenessStates(room.awareness, gone, peer);
      const frame = encodePresence(encodeAwarenessUpdate(room.awareness, gone));
      for (const other of room.peers) this.send(other, frame);
    }
    if (room.peers.size === 0) this.closeRoom(peer.sheetId, room);
  }

  private closeRoom(sheetId: string, room: Room): void {
    room.unsubscribe();
    room.awareness.destroy();
    this.rooms.delete(sheetId);
    room.release();
  }

  private send(peer: Peer, bytes: Uint8Array, sent: () => void = () => {}): void {
    if (peer.ws.readyState !== peer.ws.OPEN) return sent();
    peer.ws.send(bytes, { binary: true }, sent);
    this.watchBuffer(peer);
  }

  private sendText(peer: Peer, frame: TextFrame): void {
    if (peer.ws.readyState !== peer.ws.OPEN) return;
    peer.ws.send(encodeText(frame), () => {});
    this.watchBuffer(peer);
  }

  /** A socket whose unsent bytes stay above the bound is dropped: it does not read what it asks for. */
  private watchBuffer(peer: Peer): void {
    if (peer.slowTimer || peer.ws.bufferedAmount <= sendBufferLimit) return;
    peer.slowTimer = setTimeout(() => {
      peer.slowTimer = undefined;
      if (peer.ws.bufferedAmount <= sendBufferLimit) return;
      peer.ws.close(closeCodes.tooMany, 'not reading');
      // Its close frame waits behind what it does not read.
      setTimeout(() => peer.ws.terminate(), slowReaderMs).unref?.();
    }, slowReaderMs);
    peer.slowTimer.unref?.();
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
    for (const p of this.peers()) {
      clearTimeout(p.slowTimer);
      p.ws.terminate();
    }
    for (const [sheetId, room] of [...this.rooms]) this.closeRoom(sheetId, room);
    this.perUser.clear();
    this.open = 0;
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

/** The soft limit of open files of this process (Linux), or the usual default where unknown. */
function openFileLimit(): number {
  try {
    const m = /^Max open files\s+(\d+)/m.exec(readFileSync('/proc/self/limits', 'utf8'));
    if (m) return Number(m[1]);
  } catch {
    // Not Linux: the common default below.
  }
  return 1024;
}

/**
 * Whether applying an update would change the document (a step 2 with nothing new does not),
 * read from the update and the document's store without copying the document.
 */
function changesDoc(doc: Y.Doc, update: Uint8Array): boolean {
  const known = Y.decodeStateVector(Y.encodeStateVector(doc));
  const { structs, ds } = Y.decodeUpdate(update);
  for (const struct of structs) {
    if (struct instanceof Y.Skip) continue;
    if (struct.id.clock + struct.length > (known.get(struct.id.client) ?? 0)) return true;
  }
  for (const [client, deletions] of ds.clients) {
    const stored = doc.store.clients.get(client);
    for (const { clock, len } of deletions) {
      const end = Math.min(clock + len, known.get(client) ?? 0);
      if (!stored || clock >= end) continue;
      for (let i = Y.findIndexSS(stored, clock); i < stored.length && stored[i]!.id.clock < end; i++) {
        if (!stored[i]!.deleted) return true;
      }
    }
  }
  return false;
}

/** Whether an update could bring in structs held back until what they build on arrives. */
function mayRelease(doc: Y.Doc, update: Uint8Array): boolean {
  const { pendingStructs, pendingDs } = doc.store;
  if (pendingDs) return true;
  if (!pendingStructs) return false;
  const { to } = Y.parseUpdateMeta(update);
  for (const [client, clock] of pendingStructs.missing) if ((to.get(client) ?? 0) > clock) return true;
  return false;
}
