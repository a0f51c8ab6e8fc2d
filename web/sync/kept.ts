// Server data kept in local storage so a signed-in start can show it before any answer.
import type { SheetListItem } from './types.ts';

export const keptPrefix = 'vorlin.kept.';
/** Sheets made offline, one list per user id; they outlive a sign-out so none is lost. */
export const pendingPrefix = 'vorlin.kept.pending.';

function storage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}

export function readKept<T = unknown>(name: string): T | undefined {
  try {
    const raw = storage()?.getItem(keptPrefix + name);
    if (raw == null || raw === '') return undefined;
    return JSON.parse(raw) as T;
  } catch {
    return undefined;
  }
}

export function writeKept<T>(name: string, value: T): T {
  try {
    storage()?.setItem(keptPrefix + name, JSON.stringify(value));
  } catch {
    // A full or unavailable storage only costs the next offline start its copy.
  }
  return value;
}

/** Removes the kept server data; the per-user pending lists stay. */
export function clearKept(): void {
  const store = storage();
  if (!store) return;
  try {
    const names: string[] = [];
    for (let i = 0; i < store.length; i++) {
      const name = store.key(i);
      if (name && name.startsWith(keptPrefix) && !name.startsWith(pendingPrefix)) names.push(name);
    }
    for (const name of names) store.removeItem(name);
  } catch {
    // Ignored: what stays is overwritten by the next fetch.
  }
}

/** Whose pending list is meant: the signed-in user as the cache or the kept copy knows it. */
let pendingOwner: () => string | undefined = () => readKept<{ user?: { id?: string } }>('me')?.user?.id;

export function setPendingOwner(owner: () => string | undefined): void {
  pendingOwner = owner;
}

function pendingName(): string {
  const id = pendingOwner();
  return id ? `pending.${id}` : 'pending';
}

export function pendingSheets(): SheetListItem[] {
  const list = readKept<unknown>(pendingName());
  return Array.isArray(list) ? (list as SheetListItem[]) : [];
}

export function setPendingSheets(list: SheetListItem[]): void {
  writeKept(pendingName(), list);
}
