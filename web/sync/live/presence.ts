// Presence of one sheet document on y-protocols' awareness, and the checks every peer's
// entry passes before it is kept: colours, names and ids, cursors and avatar addresses
// come from other people's machines and end up in the page's styles and markup.
import { Awareness, applyAwarenessUpdate, encodeAwarenessUpdate } from 'y-protocols/awareness';
import type { SheetDoc } from '../doc/sheetDoc.ts';
import { platform } from '../../platform/holder.ts';
import { readPresenceEntries, writePresenceEntries } from './protocol.ts';

export type PresenceStore = Awareness;

/** The person colours' solid values, in palette order. */
export const personColors = ['#2a78d6', '#c26a1e', '#2f8a5f', '#7a55c4', '#b84a6b', '#2c8c9e'] as const;

export function personColor(index: number): string {
  const i = Math.trunc(Number.isFinite(index) ? index : 0);
  return personColors[((i % 6) + 6) % 6] as string;
}

export const idLimit = 128;
export const nameLimit = 200;

export function newPresenceStore(doc: SheetDoc): PresenceStore {
  return new Awareness(doc);
}

/** The presence update of the given clients, optionally with states taken from a map. */
export function presenceUpdate(
  store: PresenceStore,
  clients: number[],
  states?: Map<number, Record<string, unknown>>,
): Uint8Array {
  return states ? encodeAwarenessUpdate(store, clients, states) : encodeAwarenessUpdate(store, clients);
}

/** The own client's "null" entry at its current clock: the sign that it left. */
export function presenceRemoval(store: PresenceStore): Uint8Array {
  return encodeAwarenessUpdate(store, [store.clientID], new Map());
}

/** Where avatar pictures may come from: the product server's origin, when known. */
function trustedOrigin(): string | null {
  try {
    const base = platform<{ apiBase?: string }>().apiBase;
    if (typeof base !== 'string') return null;
    const page = typeof location !== 'undefined' ? location.origin : undefined;
    return new URL(base, page).origin;
  } catch {
    return null;
  }
}

const colorPattern = /^#[0-9a-fA-F]{6}$/;

function cappedText(value: unknown, limit: number): string | null {
  return typeof value === 'string' ? value.slice(0, limit) : null;
}

function cleanAvatar(value: unknown, origin: string | null): string | null {
  if (typeof value !== 'string' || origin === null) return null;
  try {
    const url = new URL(value);
    return url.origin === origin ? url.href : null;
  } catch {
    return null;
  }
}

function cleanUser(value: unknown, origin: string | null): Record<string, unknown> | null {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  const user = value as Record<string, unknown>;
  const id = cappedText(user.id, idLimit);
  if (!id) return null;
  const avatarColor = typeof user.avatarColor === 'number' && Number.isInteger(user.avatarColor) ? user.avatarColor : 0;
  const color = typeof user.color === 'string' && colorPattern.test(user.color) ? user.color : personColor(avatarColor);
  return {
    id,
    name: cappedText(user.name, nameLimit) ?? '',
    username: cappedText(user.username, nameLimit),
    avatarColor,
    avatarUrl: cleanAvatar(user.avatarUrl, origin),
    color,
    colorLight: `${color}33`,
  };
}

function isId(value: unknown): boolean {
  if (value === null || typeof value !== 'object') return false;
  const id = value as Record<string, unknown>;
  return Number.isSafeInteger(id.client) && Number.isSafeInteger(id.clock);
}

/** A relative position as Yjs writes it to JSON. */
function isPosition(value: unknown): boolean {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const p = value as Record<string, unknown>;
  for (const key of Object.keys(p)) {
    if (!['type', 'tname', 'item', 'assoc'].includes(key)) return false;
  }
  if (p.type !== undefined && p.type !== null && !isId(p.type)) return false;
  if (p.item !== undefined && p.item !== null && !isId(p.item)) return false;
  if (p.tname !== undefined && p.tname !== null && (typeof p.tname !== 'string' || p.tname.length > idLimit))
    return false;
  if (p.assoc !== undefined && !Number.isInteger(p.assoc)) return false;
  return true;
}

function cleanCursor(value: unknown): unknown {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return undefined;
  const cursor = value as Record<string, unknown>;
  if (!isPosition(cursor.anchor) || !isPosition(cursor.head)) return undefined;
  return { anchor: cursor.anchor, head: cursor.head };
}

/** A peer's state as it may be kept: known fields checked, malformed ones left out. */
export function cleanPresenceState(state: unknown, origin: string | null = trustedOrigin()): unknown {
  if (state === null) return null;
  if (typeof state !== 'object' || Array.isArray(state)) return {};
  const clean: Record<string, unknown> = { ...(state as Record<string, unknown>) };
  delete clean.user;
  delete clean.cursor;
  const user = cleanUser((state as Record<string, unknown>).user, origin);
  if (user) clean.user = user;
  const cursor = cleanCursor((state as Record<string, unknown>).cursor);
  if (cursor !== undefined) clean.cursor = cursor;
  return clean;
}

/**
 * Applies a presence update that came from elsewhere, each entry checked first. An update
 * that cannot be read is dropped as a whole.
 */
export function applyPeerPresence(store: PresenceStore, update: Uint8Array, origin: unknown): void {
  const origin_ = trustedOrigin();
  let checked: Uint8Array;
  try {
    const entries = readPresenceEntries(update).map((entry) => ({
      ...entry,
      state: JSON.stringify(cleanPresenceState(JSON.parse(entry.state) as unknown, origin_)),
    }));
    checked = writePresenceEntries(entries);
  } catch (error) {
    console.warn('presence: dropped an unreadable update', error);
    return;
  }
  applyAwarenessUpdate(store, checked, origin);
}
