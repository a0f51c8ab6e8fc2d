// The lock PIN's offline copy: a salted hash of the last PIN the server accepted on this
// device and the count of wrong offline tries, stored as one JSON text through the
// Platform's pinCopy. The text is read and written here only; the host keeps it unread.

/** Wrong offline tries in a row after which no offline check succeeds. */
export const offlinePinTries = 5;

/** The copy's fields, in the order they are written. */
export interface LockPinCopy {
  v: 1;
  userId: string;
  /** 16 random bytes as 32 lower-case hexadecimal digits. */
  salt: string;
  /** The PIN's hash with that salt, 64 lower-case hexadecimal digits. */
  hash: string;
  /** The server's lockPinUpdatedAt of the PIN that was hashed. */
  updatedAt: number;
  /** Wrong offline tries in a row. */
  wrong: number;
}

/**
 * A stored copy as read: the fields of a text that counts as a copy, each field as it was
 * found (only v, salt and hash are known to have their types), in the order of the text.
 */
export type StoredCopy = Record<string, unknown> & { v: 1; salt: string; hash: string };

/** The copy a stored text holds: only JSON with v 1 and string salt and hash counts. */
export function parseCopy(text: string | null): StoredCopy | undefined {
  if (typeof text !== 'string') return undefined;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return undefined;
  const record = value as Record<string, unknown>;
  if (record.v !== 1 || typeof record.salt !== 'string' || typeof record.hash !== 'string') return undefined;
  return record as StoredCopy;
}

/** The whole text of a new copy, its fields in their fixed order. */
export function copyText(copy: Omit<LockPinCopy, 'v'>): string {
  const ordered: LockPinCopy = {
    v: 1,
    userId: copy.userId,
    salt: copy.salt,
    hash: copy.hash,
    updatedAt: copy.updatedAt,
    wrong: copy.wrong,
  };
  return JSON.stringify(ordered);
}

/** The stored copy's text with only the count changed; every other field stays, in its place. */
export function withWrong(copy: StoredCopy, wrong: number): string {
  return JSON.stringify({ ...copy, wrong });
}

/**
 * The copy's count of wrong tries. Anything but a whole number from 0 to the limit is a
 * damaged count and counts as the limit, so a damaged copy stops offline checks (it never
 * reaches the limit by adding to it) until a server check writes the count again.
 */
export function wrongCount(copy: StoredCopy): number {
  const wrong = copy.wrong;
  return typeof wrong === 'number' && Number.isInteger(wrong) && wrong >= 0 && wrong <= offlinePinTries
    ? wrong
    : offlinePinTries;
}

/** The copy's PIN time; a copy without a usable one counts as older than any PIN. */
export function copyUpdatedAt(copy: StoredCopy): number {
  return typeof copy.updatedAt === 'number' && Number.isFinite(copy.updatedAt) ? copy.updatedAt : 0;
}
