// The records of Apple and Google sign-in.
import type { User } from '../../sync/types.ts';

export type SocialProvider = 'apple' | 'google';

/** What the provider told about the person, for prefilling the profile. Kept in memory only. */
export interface SignInHints {
  name?: string;
  /** An absolute image address. */
  picture?: string;
}

/** What a provider's sign-in sheet gave. */
export interface ProviderResult {
  /** The ID token (a JWT), bound to the hashed nonce. */
  token: string;
  /** Apple's authorization code, when Apple gave one. */
  authorizationCode?: string;
  hints: SignInHints;
}

/** A finished sign-in: the server's bearer token and user, with the provider's hints. */
export interface SocialSignInResult {
  token: string;
  user: User;
  hints: SignInHints;
}
