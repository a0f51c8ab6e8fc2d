// One Apple or Google sign-in: a new nonce pair, the provider's sheet with the hashed nonce,
// then our server with the raw one.
import { api } from '../../sync/client.ts';
import { signInWithApple } from './apple.ts';
import { signInWithGoogle } from './google.ts';
import { makeNonce } from './random.ts';
import type { ProviderResult, SocialProvider, SocialSignInResult } from './types.ts';

/** Hands the provider's ID token and the raw nonce to our server; gives its bearer token and user. */
export async function finishSocialSignIn(
  provider: SocialProvider,
  result: ProviderResult,
  rawNonce: string,
): Promise<SocialSignInResult> {
  const answer = await api.signInSocial({
    provider,
    idToken: { token: result.token, nonce: rawNonce },
    ...(result.authorizationCode !== undefined ? { authorizationCode: result.authorizationCode } : {}),
  });
  return { token: answer.token, user: answer.user, hints: result.hints };
}

/**
 * Signs in with Apple or Google. Fails with `SignInCancelled` when the user stopped, else with
 * the failure as it came (an `ApiError` only for the server's own refusals). Nothing is kept of
 * a failed attempt; the next one makes a new state, nonce and verifier.
 */
export async function socialSignIn(provider: SocialProvider): Promise<SocialSignInResult> {
  const nonce = await makeNonce();
  const result = provider === 'apple' ? await signInWithApple(nonce.hashed) : await signInWithGoogle(nonce.hashed);
  return finishSocialSignIn(provider, result, nonce.raw);
}
