// Sign in with Apple: Apple posts its answer to the product server's return page, which hands
// it back to the app as a "vorlin:" URL.
import { trimmedText } from './hints.ts';
import { randomHex } from './random.ts';
import { appleAuthorizeEndpoint, appleReturnUrl, appleServiceId } from './settings.ts';
import { openSignInSheet, present, SignInCancelled } from './sheet.ts';
import type { ProviderResult } from './types.ts';

export const appleCallbackScheme = 'vorlin';
export const appleStatePrefix = 'vorlin-linux.';

export const appleFailures = {
  otherSignIn: "Apple's answer was for another sign-in",
  noToken: 'Apple gave no identity token',
} as const;

export interface AppleAuthorizeRequest {
  endpoint: string;
  serviceId: string;
  returnUrl: string;
  state: string;
  hashedNonce: string;
}

/** The address of Apple's authorization page: its parameters in this order, form-encoded. */
export function appleAuthorizeAddress(r: AppleAuthorizeRequest): string {
  const query = new URLSearchParams([
    ['client_id', r.serviceId],
    ['redirect_uri', r.returnUrl],
    ['response_type', 'code id_token'],
    ['response_mode', 'form_post'],
    ['scope', 'name email'],
    ['state', r.state],
    ['nonce', r.hashedNonce],
  ]);
  return `${r.endpoint}?${query}`;
}

/**
 * The name in Apple's `user` field (a JSON text Apple sends only on the first authorization):
 * the non-empty first and last names joined by a blank; none when there is no such field, no
 * name in it, or it is not JSON.
 */
export function appleNameHint(user: string | null): string | undefined {
  let parsed: unknown;
  try {
    parsed = JSON.parse(user ?? 'null');
  } catch {
    return undefined;
  }
  const name = parsed !== null && typeof parsed === 'object' ? (parsed as { name?: unknown }).name : undefined;
  if (name === null || typeof name !== 'object') return undefined;
  const { firstName, lastName } = name as { firstName?: unknown; lastName?: unknown };
  const parts = [firstName, lastName].filter((p): p is string => typeof p === 'string' && p !== '');
  return trimmedText(parts.join(' '));
}

/** Apple's sheet with the hashed nonce; gives the ID token, Apple's code and the name hint. */
export async function signInWithApple(hashedNonce: string): Promise<ProviderResult> {
  const state = appleStatePrefix + randomHex(16);
  const url = appleAuthorizeAddress({
    endpoint: appleAuthorizeEndpoint,
    serviceId: appleServiceId,
    returnUrl: appleReturnUrl,
    state,
    hashedNonce,
  });
  const answer = await openSignInSheet(url, appleCallbackScheme);
  // The state first: an answer for another sign-in is refused whatever else it says.
  if (answer.get('state') !== state) throw new Error(appleFailures.otherSignIn);
  const error = present(answer, 'error');
  if (error === 'user_cancelled_authorize') throw new SignInCancelled();
  const token = present(answer, 'id_token');
  if (token === undefined) throw new Error(error ?? appleFailures.noToken);
  const result: ProviderResult = { token, hints: {} };
  const code = present(answer, 'code');
  if (code !== undefined) result.authorizationCode = code;
  const name = appleNameHint(answer.get('user'));
  if (name !== undefined) result.hints.name = name;
  return result;
}
