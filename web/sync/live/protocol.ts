// The live socket's protocol, for both ends (this client and server/src/live.ts): the Yjs
// sync protocol (step 1, step 2, update) and awareness frames in binary, the server's JSON
// control frames in text, and the close codes each end gives a meaning.
import * as encoding from 'lib0/encoding';
import * as decoding from 'lib0/decoding';
import * as sync from 'y-protocols/sync';
import type * as Y from 'yjs';

export const messageSync = 0;
export const messageAwareness = 1;
export const syncStep1 = sync.messageYjsSyncStep1;
export const syncStep2 = sync.messageYjsSyncStep2;
export const syncUpdate = sync.messageYjsUpdate;

/** Close codes of the live socket. */
export const closeCodes = {
  normal: 1000,
  /** A frame above the server's frame limit (RFC 6455 "message too big"). */
  tooBig: 1009,
  signedOut: 4401,
  removed: 4403,
  trashed: 4410,
  /** Too many frames, sockets or unsent bytes; come back later. */
  tooMany: 4429,
} as const;

/** Reasons of a "refused" frame: "viewer" (may not edit); any other is a limit of the sheet. */
export const refusedReasons = { viewer: 'viewer', lines: 'lines', size: 'size' } as const;

export type BinaryFrame =
  | { kind: 'step1'; stateVector: Uint8Array }
  | { kind: 'step2'; update: Uint8Array }
  | { kind: 'update'; update: Uint8Array }
  | { kind: 'presence'; update: Uint8Array };

export type TextFrame = { t: 'hello'; role: string } | { t: 'role'; role: string } | { t: 'refused'; reason: string };

/** One entry of an awareness update: a client, its clock, and its state as JSON text ("null" when it left). */
export interface PresenceEntry {
  client: number;
  clock: number;
  state: string;
}

function syncFrame(write: (encoder: encoding.Encoder) => void): Uint8Array {
  const encoder = encoding.createEncoder();
  encoding.writeVarUint(encoder, messageSync);
  write(encoder);
  return encoding.toUint8Array(encoder);
}

function syncPayloadFrame(subtype: number, payload: Uint8Array): Uint8Array {
  return syncFrame((encoder) => {
    encoding.writeVarUint(encoder, subtype);
    encoding.writeVarUint8Array(encoder, payload);
  });
}

export function encodeStep1(stateVector: Uint8Array): Uint8Array {
  return syncPayloadFrame(syncStep1, stateVector);
}

export function encodeStep2(update: Uint8Array): Uint8Array {
  return syncPayloadFrame(syncStep2, update);
}

export function encodeUpdate(update: Uint8Array): Uint8Array {
  return syncFrame((encoder) => sync.writeUpdate(encoder, update));
}

/** A step 1 with the document's state vector. */
export function step1Of(doc: Y.Doc): Uint8Array {
  return syncFrame((encoder) => sync.writeSyncStep1(encoder, doc));
}

/** A step 2 holding what a peer with the given state vector lacks of the document. */
export function step2Of(doc: Y.Doc, stateVector?: Uint8Array): Uint8Array {
  return syncFrame((encoder) => sync.writeSyncStep2(encoder, doc, stateVector));
}

export function encodePresence(awarenessUpdate: Uint8Array): Uint8Array {
  const encoder = encoding.createEncoder();
  encoding.writeVarUint(encoder, messageAwareness);
  encoding.writeVarUint8Array(encoder, awarenessUpdate);
  return encoding.toUint8Array(encoder);
}

/** Reads a binary frame; null for unknown kinds and frames too short for what they announce. */
export function decodeFrame(bytes: Uint8Array): BinaryFrame | null {
  try {
    const decoder = decoding.createDecoder(bytes);
    const type = decoding.readVarUint(decoder);
    if (type === messageSync) {
      const subtype = decoding.readVarUint(decoder);
      if (subtype !== syncStep1 && subtype !== syncStep2 && subtype !== syncUpdate) return null;
      const payload = readByteString(decoder);
      if (subtype === syncStep1) return { kind: 'step1', stateVector: payload };
      return { kind: subtype === syncStep2 ? 'step2' : 'update', update: payload };
    }
    if (type === messageAwareness) return { kind: 'presence', update: readByteString(decoder) };
    return null;
  } catch {
    return null;
  }
}

function readByteString(decoder: decoding.Decoder): Uint8Array {
  const length = decoding.readVarUint(decoder);
  if (decoder.pos + length > decoder.arr.length) throw new RangeError('truncated frame');
  return decoding.readUint8Array(decoder, length);
}

/** The entries of an awareness update; throws on one that cannot be read. */
export function readPresenceEntries(update: Uint8Array): PresenceEntry[] {
  const decoder = decoding.createDecoder(update);
  const count = decoding.readVarUint(decoder);
  const entries: PresenceEntry[] = [];
  for (let i = 0; i < count; i++) {
    const client = decoding.readVarUint(decoder);
    const clock = decoding.readVarUint(decoder);
    entries.push({ client, clock, state: decoding.readVarString(decoder) });
  }
  return entries;
}

export function writePresenceEntries(entries: readonly PresenceEntry[]): Uint8Array {
  const encoder = encoding.createEncoder();
  encoding.writeVarUint(encoder, entries.length);
  for (const entry of entries) {
    encoding.writeVarUint(encoder, entry.client);
    encoding.writeVarUint(encoder, entry.clock);
    encoding.writeVarString(encoder, entry.state);
  }
  return encoding.toUint8Array(encoder);
}

/** Reads a server text frame; null for anything the client gives no meaning. */
export function decodeText(text: string): TextFrame | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (value === null || typeof value !== 'object') return null;
  const frame = value as Record<string, unknown>;
  if ((frame.t === 'hello' || frame.t === 'role') && typeof frame.role === 'string' && frame.role !== '') {
    return { t: frame.t, role: frame.role };
  }
  if (frame.t === 'refused' && typeof frame.reason === 'string' && frame.reason !== '') {
    return { t: 'refused', reason: frame.reason };
  }
  return null;
}

export function encodeText(frame: TextFrame): string {
  return JSON.stringify(frame);
}
