import { createHash } from 'node:crypto';
import { afterEach, describe, expect, it } from 'vitest';
import { __test as holder, setPlatform } from '../../platform/holder.ts';
import { errorMessage, errorMessages } from '../../sync/errorMessages.ts';
import type { SendOptions } from '../../sync/platform-contract.ts';
import { appleAuthorizeAddress, appleFailures, appleNameHint, appleStatePrefix, signInWithApple } from './apple.ts';
import {
  codeChallenge,
  googleAuthorizeAddress,
  googleClientId,
  googleExchangeBody,
  googleFailures,
  googleRedirectScheme,
  googleRedirectSchemeOf,
  signInWithGoogle,
  tokenAnswerFields,
} from './google.ts';
import { hintsFromIdToken, trimmedText } from './hints.ts';
import { base64url, makeNonce, randomHex } from './random.ts';
import { googleClientIds, googleTokenEndpoint } from './settings.ts';
import { noSheetText, SignInCancelled } from './sheet.ts';
import { finishSocialSignIn, socialSignIn } from './social.ts';

const sha256hex = (text: string) => createHash('sha256').update(text, 'utf8').digest('hex');
const jwt = (payload: unknown) =>
  `e30.${Buffer.from(typeof payload === 'string' ? payload : JSON.stringify(payload)).toString('base64url')}.c2ln`;

afterEach(() => holder.clear());

describe('authorization addresses', () => {
  const nonce = 'a'.repeat(64);
  it('Apple: the parameters in order, form-encoded with "+" for blanks', () => {
    expect(
      appleAuthorizeAddress({
        endpoint: 'https://appleid.apple.com/auth/authorize',
        serviceId: 'com.yuxo.vorlin.signin',
        returnUrl: 'https://vorlin.yuxo.com/api/auth/apple/return',
        state: 'vorlin-linux.0123456789abcdef0123456789abcdef',
        hashedNonce: nonce,
      }),
    ).toBe(
      'https://appleid.apple.com/auth/authorize?client_id=com.yuxo.vorlin.signin' +
        '&redirect_uri=https%3A%2F%2Fvorlin.yuxo.com%2Fapi%2Fauth%2Fapple%2Freturn' +
        '&response_type=code+id_token&response_mode=form_post&scope=name+email' +
        `&state=vorlin-linux.0123456789abcdef0123456789abcdef&nonce=${nonce}`,
    );
  });

  it('Google: the parameters in order, form-encoded with "+" for blanks', () => {
    expect(
      googleAuthorizeAddress({
        endpoint: 'https://accounts.google.com/o/oauth2/v2/auth',
        clientId: '123-abc.apps.googleusercontent.com',
        redirectUri: 'com.googleusercontent.apps.123-abc:/oauth2redirect',
        challenge: 'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM',
        state: '0123456789abcdef0123456789abcdef',
        hashedNonce: nonce,
      }),
    ).toBe(
      'https://accounts.google.com/o/oauth2/v2/auth?client_id=123-abc.apps.googleusercontent.com' +
        '&redirect_uri=com.googleusercontent.apps.123-abc%3A%2Foauth2redirect&response_type=code' +
        '&scope=openid+email+profile&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM' +
        `&code_challenge_method=S256&state=0123456789abcdef0123456789abcdef&nonce=${nonce}`,
    );
  });

  it('the code exchange body, in order', () => {
    expect(
      googleExchangeBody(
        '123-abc.apps.googleusercontent.com',
        '4/0Ab cd',
        'dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk',
        'com.googleusercontent.apps.123-abc:/oauth2redirect',
      ),
    ).toBe(
      'client_id=123-abc.apps.googleusercontent.com&code=4%2F0Ab+cd' +
        '&code_verifier=dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk&grant_type=authorization_code' +
        '&redirect_uri=com.googleusercontent.apps.123-abc%3A%2Foauth2redirect',
    );
  });
});

describe('PKCE and randomness', () => {
  it('matches the S256 example of RFC 7636 (Appendix B)', async () => {
    const octets = [
      116, 24, 223, 180, 151, 153, 224, 37, 79, 250, 96, 125, 216, 173, 187, 186, 22, 212, 37, 77, 105, 214, 191, 240,
      91, 88, 5, 88, 83, 132, 141, 121,
    ];
    const verifier = base64url(new Uint8Array(octets));
    expect(verifier).toBe('dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk');
    expect(await codeChallenge(verifier)).toBe('E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM');
  });

  it.each([
    [[], ''],
    [[0xfb, 0xff], '-_8'],
    [[0xff, 0xfe, 0xfd], '__79'],
  ])('base64url %j = %j', (bytes, text) => expect(base64url(new Uint8Array(bytes))).toBe(text));

  it('randomHex gives 2n lower-case digits; a nonce pair is raw and its digest', async () => {
    expect(randomHex(16)).toMatch(/^[0-9a-f]{32}$/);
    const a = await makeNonce();
    const b = await makeNonce();
    expect(a.raw).toMatch(/^[0-9a-f]{64}$/);
    expect(a.hashed).toBe(sha256hex(a.raw));
    expect(b.raw).not.toBe(a.raw);
  });
});

describe('googleRedirectScheme', () => {
  it.each([
    ['123-abc.apps.googleusercontent.com', 'com.googleusercontent.apps.123-abc'],
    ['a.b.c', 'com.googleusercontent.apps.a'],
    ['nopoint', 'com.googleusercontent.apps.nopoint'],
  ])('%s → %s', (id, scheme) => expect(googleRedirectSchemeOf(id)).toBe(scheme));

  it('is made of the release entry of the client ids', () => {
    expect(googleClientId).toBe(googleClientIds['com.yuxo.vorlin']);
    expect(googleRedirectScheme).toBe(`com.googleusercontent.apps.${googleClientId.split('.')[0]}`);
    expect(googleRedirectScheme).not.toBe(googleRedirectSchemeOf(googleClientIds['com.yuxo.vorlin.dev']!));
  });
});

describe('hints', () => {
  it.each([
    [null, undefined],
    ['{}', undefined],
    ['{"name":{"firstName":"Ann"}}', 'Ann'],
    ['{"name":{"lastName":"Example"}}', 'Example'],
    ['{"name":{"firstName":"Ann","lastName":"Example"},"email":"ann@example.org"}', 'Ann Example'],
    ['{"name":{"firstName":"","lastName":""}}', undefined],
    ['{"name":{"firstName":" ","lastName":" "}}', undefined],
    ['{"name":{"firstName":7,"lastName":"Example"}}', 'Example'],
    ['{"name":"Ann"}', undefined],
    ['not json', undefined],
  ])("Apple's user field %j gives the name %j", (user, name) => expect(appleNameHint(user)).toBe(name));

  it.each([
    [
      'a UTF-8 name and a picture',
      jwt({ name: 'Zoë Ray 李', picture: 'https://x/p=s96-c' }),
      { name: 'Zoë Ray 李', picture: 'https://x/p=s96-c' },
    ],
    ['Base64URL with "-" and "_"', jwt({ name: '>>>???' }), { name: '>>>???' }],
    ['a blank picture', jwt({ name: ' Ann ', picture: '  ' }), { name: 'Ann' }],
    ['no picture', jwt({ name: 'Ann' }), { name: 'Ann' }],
    ['names that are not texts', jwt({ name: 42, picture: null }), {}],
    ['no point', 'abc', {}],
    ['a second part that is not Base64URL', 'a.!!!.c', {}],
    ['a payload that is not JSON', jwt('not json'), {}],
    ['a payload that is not an object', jwt('"Ann"'), {}],
    ['bytes that are not UTF-8', `e30.${Buffer.from([0x7b, 0xff, 0x7d]).toString('base64url')}.c2ln`, {}],
  ])('hintsFromIdToken: %s', (_what, token, hints) => expect(hintsFromIdToken(token)).toEqual(hints));

  it.each([
    ['  Ann ', 'Ann'],
    ['', undefined],
    [' \t\n', undefined],
    [7, undefined],
    [null, undefined],
  ])('trimmedText(%j) = %j', (value, text) => expect(trimmedText(value)).toBe(text));
});

describe('the token answer', () => {
  it.each([
    ['<html>Bad gateway</html>', {}],
    ['', {}],
    ['null', {}],
    ['"a.b.c"', {}],
    ['{"error":"invalid_grant","error_description":"Bad Request"}', { error: 'invalid_grant' }],
    ['{"access_token":"ya29.x","id_token":"a.b.c"}', { idToken: 'a.b.c' }],
    ['{"id_token":""}', {}],
  ])('%j reads as %j', (body, fields) => expect(tokenAnswerFields(body)).toEqual(fields));
});

// A Platform whose sheet answers what the test makes of the address it was opened with.
interface Fake {
  opened: Array<{ url: string; scheme: string }>;
  sent: Array<{ url: string; options: SendOptions }>;
}

function fakePlatform(
  sheet: ((query: URLSearchParams) => string | null) | undefined,
  exchange: (body: URLSearchParams) => Response | Promise<Response> = () => new Response('{}'),
): Fake {
  const fake: Fake = { opened: [], sent: [] };
  setPlatform({
    name: 'linux',
    appVersion: '0.1.14',
    apiBase: 'https://vorlin.yuxo.com/api',
    deviceName: async () => 'Test',
    ...(sheet
      ? {
          authSession: async (url: string, scheme: string) => {
            fake.opened.push({ url, scheme });
            return sheet(new URL(url).searchParams);
          },
        }
      : {}),
    send: async (url: string, options: SendOptions) => {
      fake.sent.push({ url, options });
      if (url === googleTokenEndpoint) return exchange(new URLSearchParams(String(options.body)));
      return Response.json({ token: 'bearer', user: { id: 'u1' } });
    },
  });
  return fake;
}

const callback = (scheme: string, fields: Record<string, string>) => `${scheme}?${new URLSearchParams(fields)}`;
const apple = (fields: (state: string) => Record<string, string>) => (q: URLSearchParams) =>
  callback('vorlin://sign-in/apple', fields(q.get('state')!));
const google = (fields: (state: string) => Record<string, string>) => (q: URLSearchParams) =>
  callback(`${googleRedirectScheme}:/oauth2redirect`, fields(q.get('state')!));

describe('signInWithApple', () => {
  it('opens Apple with a new state and the hashed nonce, and reads the answer', async () => {
    const user = JSON.stringify({ name: { firstName: 'Ann', lastName: 'Example' } });
    const fake = fakePlatform(apple((state) => ({ state, code: 'c1', id_token: 'a.b.c', user })));
    expect(await signInWithApple('n'.repeat(64))).toEqual({
      token: 'a.b.c',
      authorizationCode: 'c1',
      hints: { name: 'Ann Example' },
    });
    const [{ url, scheme }] = fake.opened as [{ url: string; scheme: string }];
    expect(scheme).toBe('vorlin');
    const query = new URL(url).searchParams;
    expect(query.get('state')).toMatch(new RegExp(`^${appleStatePrefix.replace('.', '\\.')}[0-9a-f]{32}$`));
    expect(query.get('nonce')).toBe('n'.repeat(64));
  });

  it('without code or user field: no authorization code and no name', async () => {
    fakePlatform(apple((state) => ({ state, id_token: 'a.b.c' })));
    expect(await signInWithApple('n')).toEqual({ token: 'a.b.c', hints: {} });
  });

  it.each<[string, (state: string) => Record<string, string>, string | typeof SignInCancelled]>([
    ['another state', (state) => ({ state: state + '0', id_token: 'a.b.c' }), appleFailures.otherSignIn],
    ['a shorter state', (state) => ({ state: state.slice(0, -1), id_token: 'a.b.c' }), appleFailures.otherSignIn],
    ['no state, even with a cancellation', () => ({ error: 'user_cancelled_authorize' }), appleFailures.otherSignIn],
    ['a cancellation', (state) => ({ state, error: 'user_cancelled_authorize' }), SignInCancelled],
    ['no token, with an error', (state) => ({ state, error: 'invalid_request' }), 'invalid_request'],
    ['no token', (state) => ({ state, code: 'c1' }), appleFailures.noToken],
  ])('%s', async (_what, fields, failure) => {
    fakePlatform(apple(fields));
    const run = signInWithApple('n');
    if (typeof failure === 'string') await expect(run).rejects.toThrow(new Error(failure));
    else await expect(run).rejects.toBeInstanceOf(failure);
  });
});

describe('signInWithGoogle', () => {
  it('sends the code with the verifier of its challenge to the token endpoint, and reads the ID token', async () => {
    const idToken = jwt({ name: 'Zoë Ray', picture: 'https://lh3.googleusercontent.com/a/x=s96-c' });
    const fake = fakePlatform(
      google((state) => ({ code: '4/c', state })),
      () => Response.json({ access_token: 'ya29.x', id_token: idToken }),
    );
    expect(await signInWithGoogle('n'.repeat(64))).toEqual({
      token: idToken,
      hints: { name: 'Zoë Ray', picture: 'https://lh3.googleusercontent.com/a/x=s96-c' },
    });
    const [{ url, scheme }] = fake.opened as [{ url: string; scheme: string }];
    const query = new URL(url).searchParams;
    expect(scheme).toBe(googleRedirectScheme);
    expect(query.get('state')).toMatch(/^[0-9a-f]{32}$/);
    expect(query.get('nonce')).toBe('n'.repeat(64));

    const [exchange] = fake.sent;
    expect(exchange!.url).toBe(googleTokenEndpoint);
    expect(exchange!.options.method).toBe('POST');
    expect(exchange!.options.headers).toEqual({ 'content-type': 'application/x-www-form-urlencoded' });
    const body = new URLSearchParams(String(exchange!.options.body));
    const verifier = body.get('code_verifier')!;
    expect(verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(await codeChallenge(verifier)).toBe(query.get('code_challenge'));
    expect(String(exchange!.options.body)).toBe(
      googleExchangeBody(googleClientId, '4/c', verifier, `${googleRedirectScheme}:/oauth2redirect`),
    );
    expect(query.get('redirect_uri')).toBe(`${googleRedirectScheme}:/oauth2redirect`);
  });

  it.each<[string, (state: string) => Record<string, string>, string | typeof SignInCancelled]>([
    ['another state', (state) => ({ state: state.toUpperCase() + 'x', code: '4/c' }), googleFailures.otherSignIn],
    ['no state, even with a refusal', () => ({ error: 'access_denied' }), googleFailures.otherSignIn],
    ['a refusal', (state) => ({ state, error: 'access_denied' }), SignInCancelled],
    ['no code, with an error', (state) => ({ state, error: 'server_error' }), 'server_error'],
    ['no code', (state) => ({ state }), googleFailures.noCode],
  ])('%s', async (_what, fields, failure) => {
    const fake = fakePlatform(google(fields));
    const run = signInWithGoogle('n');
    if (typeof failure === 'string') await expect(run).rejects.toThrow(new Error(failure));
    else await expect(run).rejects.toBeInstanceOf(failure);
    expect(fake.sent).toEqual([]);
  });

  it.each<[string, () => Response | Promise<Response>, string]>([
    ['a body that is not JSON', () => new Response('<html>502</html>', { status: 502 }), googleFailures.noIdToken],
    ['a refusal', () => Response.json({ error: 'invalid_grant' }, { status: 400 }), 'invalid_grant'],
    ['an answer without ID token', () => Response.json({ access_token: 'ya29.x' }), googleFailures.noIdToken],
  ])('the exchange gives %s', async (_what, answer, text) => {
    fakePlatform(
      google((state) => ({ state, code: '4/c' })),
      answer,
    );
    await expect(signInWithGoogle('n')).rejects.toThrow(new Error(text));
  });

  it('passes a failure of the transport on as it came', async () => {
    const failure = new TypeError('fetch failed');
    fakePlatform(
      google((state) => ({ state, code: '4/c' })),
      () => Promise.reject(failure),
    );
    await expect(signInWithGoogle('n')).rejects.toBe(failure);
  });
});

describe('the sheet', () => {
  it('a Platform without a sheet cannot sign in', async () => {
    fakePlatform(undefined);
    await expect(signInWithApple('n')).rejects.toThrow(new Error(noSheetText));
  });

  it.each([null, ''])('a sheet closed (%j) is a cancellation', async (answer) => {
    fakePlatform(() => answer);
    await expect(signInWithGoogle('n')).rejects.toBeInstanceOf(SignInCancelled);
  });

  it('a failure of the sheet comes through as its text; every such failure shows the network sentence', async () => {
    setPlatform({
      authSession: () => Promise.reject("the sign-in sheet didn't open"),
      send: () => Promise.reject(new Error('unused')),
    });
    const failure = await signInWithApple('n').catch((e: unknown) => e);
    expect(failure).toBe("the sign-in sheet didn't open");
    for (const plain of [failure, new Error(appleFailures.otherSignIn), new Error(googleFailures.noIdToken)])
      expect(errorMessage(plain)).toBe(errorMessages.network);
  });
});

describe('finishing at the server', () => {
  it.each([
    [
      { token: 'a.b.c', hints: {} },
      { provider: 'google', idToken: { token: 'a.b.c', nonce: 'raw' } },
    ],
    [
      { token: 'a.b.c', authorizationCode: 'c1', hints: { name: 'Ann' } },
      { provider: 'google', idToken: { token: 'a.b.c', nonce: 'raw' }, authorizationCode: 'c1' },
    ],
  ])('sends the ID token with the raw nonce, and the code only when there is one', async (result, body) => {
    const fake = fakePlatform(undefined);
    expect(await finishSocialSignIn('google', result, 'raw')).toEqual({
      token: 'bearer',
      user: { id: 'u1' },
      hints: result.hints,
    });
    expect(fake.sent.map((s) => [s.url, JSON.parse(String(s.options.body))])).toEqual([
      ['https://vorlin.yuxo.com/api/auth/sign-in/social', body],
    ]);
  });

  it('a failed provider step sends nothing to the server', async () => {
    const fake = fakePlatform(() => null);
    await expect(socialSignIn('apple')).rejects.toBeInstanceOf(SignInCancelled);
    expect(fake.sent).toEqual([]);
  });
});
