// The web sign-in sheet of the Platform, behind the one guard every provider flow goes through.
import { platform } from '../../platform/holder.ts';
import type { SendAnswer, SendOptions } from '../../sync/platform-contract.ts';

/** The members of the page's Platform that Apple and Google sign-in use. */
export interface SignInPlatform {
  /** Shows the provider's page; answers the URL of the redirect into `scheme`, or null when closed. */
  authSession?: (url: string, scheme: string) => Promise<string | null>;
  send(url: string, options: SendOptions): Promise<SendAnswer>;
}

/** The user stopped the sign-in: nothing is shown. */
export class SignInCancelled extends Error {
  constructor() {
    super('sign-in cancelled');
    this.name = 'SignInCancelled';
  }
}

export const noSheetText = "This app can't sign in with Apple or Google";

export function signInPlatform(): SignInPlatform {
  return platform<SignInPlatform>();
}

/** Whether this Platform can show the providers' pages at all (the welcome page asks). */
export function hasAuthSession(): boolean {
  return typeof signInPlatform().authSession === 'function';
}

/**
 * Opens the sheet at the address and gives the query of the callback URL it answered. A closed
 * sheet is a cancellation; a callback that is not a URL has no state, so it counts as an answer
 * for another sign-in.
 */
export async function openSignInSheet(url: string, scheme: string): Promise<URLSearchParams> {
  const p = signInPlatform();
  if (typeof p.authSession !== 'function') throw new Error(noSheetText);
  const callback = await p.authSession(url, scheme);
  if (typeof callback !== 'string' || callback === '') throw new SignInCancelled();
  try {
    return new URL(callback).searchParams;
  } catch {
    return new URLSearchParams();
  }
}

/** A query value that holds something, else none. */
export function present(query: URLSearchParams, name: string): string | undefined {
  const value = query.get(name);
  return value === null || value === '' ? undefined : value;
}
