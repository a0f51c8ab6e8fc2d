// Sign in with Google: the authorization-code flow with PKCE, a redirect into Google's
// reverse-client-id scheme, and the code exchanged at Google's token endpoint by the app itself.
import { hintsFromIdToken } from './hints.ts';
import { base64url, randomHex, sha256 } from './random.ts';
import { googleAuthorizeEndpoint, googleClientIds, googleTokenEndpoint, releaseApplicationId } from './settings.ts';
import { openSignInSheet, present, SignInCancelled, signInPlatform } from './sheet.ts';
import type { ProviderResult } from './types.ts';

/** Google's fixed prefix of the URL schemes it makes of client ids. */
export const googleSchemePrefix = 'com.googleusercontent.apps';

export const googleFailures = {
  otherSignIn: "Google's answer was for another sign-in",
  noCode: 'Google gave no code',
  noIdToken: 'Google gave no ID token',
} as const;

/** The client id of the release application identifier: every build signs in with it. */
export const googleClientId: string = googleClientIds[releaseApplicationId]!;

/** The redirect scheme of a client id: Google's prefix, a point, the id up to its first point. */
export function googleRedirectSchemeOf(clientId: string): string {
  return `${googleSchemePrefix}.${clientId.split('.')[0]}`;
}

/** The callback scheme of Google sign-in, also the start of its redirect URI. */
export const googleRedirectScheme: string = googleRedirectSchemeOf(googleClientId);

export const googleRedirectUri = (scheme: string): string => `${scheme}:/oauth2redirect`;

/** The PKCE challenge of a verifier: unpadded Base64URL of its SHA-256 (method S256). */
export async function codeChallenge(verifier: string): Promise<string> {
  return base64url(await sha256(verifier));
}

export interface GoogleAuthorizeRequest {
  endpoint: string;
  clientId: string;
  redirectUri: string;
  challenge: string;
  state: string;
  hashedNonce: string;
}

/** The address of Google's authorization page: its parameters in this order, form-encoded. */
export function googleAuthorizeAddress(r: GoogleAuthorizeRequest): string {
  const query = new URLSearchParams([
    ['client_id', r.clientId],
    ['redirect_uri', r.redirectUri],
    ['response_type', 'code'],
    ['scope', 'openid email profile'],
    ['code_challenge', r.challenge],
    ['code_challenge_method', 'S256'],
    ['state', r.state],
    ['nonce', r.hashedNonce],
  ]);
  return `${r.endpoint}?${query}`;
}

/** The form body of the code exchange, its fields in this order. */
export function googleExchangeBody(clientId: string, code: string, verifier: string, redirectUri: string): string {
  return new URLSearchParams([
    ['client_id', clientId],
    ['code', code],
    ['code_verifier', verifier],
    ['grant_type', 'authorization_code'],
    ['redirect_uri', redirectUri],
  ]).toString();
}

/** The token endpoint's answer as a record, whatever its status; a body that is not a JSON object counts as {}. */
export function tokenAnswerFields(body: string): { idToken?: string; error?: string } {
  let parsed: unknown;
  try {
    parsed = JSON.parse(body);
  } catch {
    return {};
  }
  if (parsed === null || typeof parsed !== 'object') return {};
  // Only these two are read: the access token in the same answer is never looked at.
  const { id_token: idToken, error } = parsed as { id_token?: unknown; error?: unknown };
  const fields: { idToken?: string; error?: string } = {};
  if (typeof idToken === 'string' && idToken !== '') fields.idToken = idToken;
  if (typeof error === 'string' && error !== '') fields.error = error;
  return fields;
}

/** Google's sheet with the hashed nonce, then the code exchange; gives the ID token and its hints. */
export async function signInWithGoogle(hashedNonce: string): Promise<ProviderResult> {
  const clientId = googleClientId;
  const verifier = base64url(crypto.getRandomValues(new Uint8Array(32)));
  const state = randomHex(16);
  const scheme = googleRedirectScheme;
  const redirectUri = googleRedirectUri(scheme);
  const url = googleAuthorizeAddress({
    endpoint: googleAuthorizeEndpoint,
    clientId,
    redirectUri,
    challenge: await codeChallenge(verifier),
    state,
    hashedNonce,
  });
  const answer = await openSignInSheet(url, scheme);
  if (answer.get('state') !== state) throw new Error(googleFailures.otherSignIn);
  const error = present(answer, 'error');
  if (error === 'access_denied') throw new SignInCancelled();
  const code = present(answer, 'code');
  if (code === undefined) throw new Error(error ?? googleFailures.noCode);

  const exchange = await signInPlatform().send(googleTokenEndpoint, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: googleExchangeBody(clientId, code, verifier, redirectUri),
  });
  const fields = tokenAnswerFields(await exchange.text());
  if (fields.idToken === undefined) throw new Error(fields.error ?? googleFailures.noIdToken);
  return { token: fields.idToken, hints: hintsFromIdToken(fields.idToken) };
}
