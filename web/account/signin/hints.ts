// The sign-in hints: the name (and Google's picture) the provider gave, kept in this window's
// memory only until onboarding has used them or the user signs out.
import { setSyncServices } from '../../sync/services.ts';
import type { SignInHints } from './types.ts';

/** The text trimmed, when it is a text with something besides blanks; else none. */
export function trimmedText(value: unknown): string | undefined {
  if (typeof value !== 'string') return undefined;
  const trimmed = value.trim();
  return trimmed === '' ? undefined : trimmed;
}

/** Only the fields that hold something, so an empty hint is never a key with no value. */
function hintsOf(name: unknown, picture: unknown): SignInHints {
  const hints: SignInHints = {};
  const n = trimmedText(name);
  const p = trimmedText(picture);
  if (n !== undefined) hints.name = n;
  if (p !== undefined) hints.picture = p;
  return hints;
}

/**
 * The name and picture in an ID token's payload. The token is not checked here (the server
 * checks it); a token that cannot be read gives empty hints.
 */
export function hintsFromIdToken(idToken: string): SignInHints {
  const parts = idToken.split('.');
  if (parts.length < 2) return {};
  try {
    const base64 = parts[1]!.replace(/-/g, '+').replace(/_/g, '/');
    // atob gives one character per byte; the bytes are UTF-8, so decode them as such.
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const payload: unknown = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
    if (payload === null || typeof payload !== 'object') return {};
    const record = payload as Record<string, unknown>;
    return hintsOf(record.name, record.picture);
  } catch {
    return {};
  }
}

let current: SignInHints = {};

/** Replaces this window's hints. */
export function setSignInHints(hints: SignInHints): void {
  current = Object.freeze(hintsOf(hints.name, hints.picture));
}

/** This window's hints (empty until a provider sign-in set them). */
export function getSignInHints(): SignInHints {
  return current;
}

/** Hands the holder to the sign-in session, whose sign-out empties it. Called at start-up. */
export function installSignInHints(): void {
  setSyncServices({ setSignInHints });
}
