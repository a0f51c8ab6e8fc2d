// The live socket's frames, both ways: the Yjs sync protocol (step 1, step 2, update) and
// awareness frames in binary, and the server's JSON control frames in text.
import * as encoding from 'lib0/encoding';
import * as decoding from 'lib0/decoding';

export const messageSync = 0;
export const messageAwareness = 1;
export const syncStep1 = 0;
export const syncStep2 = 1;
export const syncUpdate = 2;

export type BinaryFrame =
  | { kind: 'step1'; stateVector: Uint8Array }
  | { kind: 'step2'; update: Uint8Array }
  | { kind: 'update'; update: Uint8Array }
  | { kind: 'presence'; update: Uint8Array };

export type TextFrame = { t: 'hello'; role: string } | { t: 'role'; role: string } | { t: 'refused'; reason: string };

function syncFrame(subtype: number, payload: Uint8Array): Uint8Array {
  const encoder = encoding.createEncoder();
  encoding.writeVarUint(encoder, messageSync);
  encoding.writeVarUint(encoder, subtype);
  encoding.writeVarUint8Array(encoder, payload);
  return encoding.toUint8Array(encoder);
}

export function encodeStep1(stateVector: Uint8Array): Uint8Array {
  return syncFrame(syncStep1, stateVector);
}

export function encodeStep2(update: Uint8Array): Uint8Array {
  return syncFrame(syncStep2, update);
}

export function encodeUpdate(update: Uint8Array): Uint8Array {
  return syncFrame(syncUpdate, update);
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
