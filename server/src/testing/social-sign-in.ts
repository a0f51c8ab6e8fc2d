// Apple and Google sign-in in test mode: the ID tokens of the local test identity provider,
// checked as the product server checks the real providers' (signature against the provider's
// keys, issuer, audience, expiry, the nonce's digest, a verified address). Only a server
// started in test mode loads this; the server `npm run server` starts refuses every such token.
import { createRemoteJWKSet, errors, jwtVerify, type JWTPayload } from 'jose';
import { deviceInfo, type App } from '../app.ts';
import { HttpError, type Handler } from '../http.ts';
import { createSession, normalEmail, userForEmail } from '../routes/auth.ts';
import { sha256 } from '../secrets.ts';

export type SocialProvider = 'apple' | 'google';

/** Whom a test-mode server trusts for Apple and Google sign-in. */
export interface IdentityTrust {
  /** The provider's published keys (a JWK set). */
  jwksUrl: string;
  apple: { issuer: string; audience: string };
  google: { issuer: string; audience: string };
}

/** The route POST /auth/sign-in/social over the trusted provider. */
export function verifiedSocialSignIn(app: App, trust: IdentityTrust): Handler {
  const keys = createRemoteJWKSet(new URL(trust.jwksUrl));
  return async (ctx) => {
    const body = ctx.json();
    const provider = body.provider;
    if (provider !== 'apple' && provider !== 'google') throw new HttpError(400, 'invalid_provider', 'Unknown provider');
    const idToken = body.idToken as { token?: unknown; nonce?: unknown } | undefined;
    const token = idToken?.token;
    const nonce = idToken?.nonce;
    if (typeof token !== 'string' || typeof nonce !== 'string' || nonce === '')
      throw new HttpError(400, 'invalid_request', 'idToken needs a token and a nonce');

    const claims = await verify(token, keys, trust[provider]);
    // The provider was given the digest of the nonce; the raw value comes only from the app.
    if (claims.nonce !== sha256(nonce)) throw new HttpError(401, 'invalid_token', 'The nonce does not match');
    const email = typeof claims.email === 'string' && claims.email !== '' ? claims.email : undefined;
    if (email === undefined) {
      if (provider === 'apple') throw new HttpError(400, 'apple_no_email', 'Apple gave no e-mail address');
      throw new HttpError(400, 'email_not_verified', 'Google gave no e-mail address');
    }
    // Apple writes the flag as a text, Google as a boolean.
    if (claims.email_verified !== true && claims.email_verified !== 'true')
      throw new HttpError(400, 'email_not_verified', 'The e-mail address is not verified');

    const name = typeof claims.name === 'string' && claims.name.trim() !== '' ? claims.name.trim() : undefined;
    const user = userForEmail(app, normalEmail(email), provider, name);
    return { token: createSession(app, user.id, deviceInfo(ctx)), user: app.userJson(user) };
  };
}

async function verify(
  token: string,
  keys: ReturnType<typeof createRemoteJWKSet>,
  expected: { issuer: string; audience: string },
): Promise<JWTPayload> {
  try {
    const { payload } = await jwtVerify(token, keys, {
      issuer: expected.issuer,
      audience: expected.audience,
      algorithms: ['RS256'],
      requiredClaims: ['exp', 'sub', 'nonce'],
    });
    return payload;
  } catch (err) {
    // The keys could not be fetched: the provider is out of reach, the token may be fine.
    if (err instanceof errors.JWKSTimeout || !(err instanceof errors.JOSEError))
      throw new HttpError(502, 'provider_unavailable', 'The identity provider could not be reached');
    throw new HttpError(401, 'invalid_token', 'The identity token did not verify');
  }
}
