// The local test identity provider: an Apple-like and a Google-like sign-in page, Google's token
// endpoint with PKCE, a profile-picture service and the keys its ID tokens are signed with, all
// under "/idp". Tests start it on loopback port 0 (`startTestIdp`); idp-main.ts runs it alone.
// It keeps everything in memory and logs nothing.
import { createHash, randomBytes } from 'node:crypto';
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { crc32, deflateSync } from 'node:zlib';
import { exportJWK, generateKeyPair, SignJWT, type CryptoKey, type JWK } from 'jose';
import {
  appleReturnPath,
  testAppleIssuer,
  testAppleServiceId,
  testGoogleClientId,
  testGoogleIssuer,
  testIdpPath,
} from '../../../web/account/signin/testing/identity.ts';
import type { IdentityTrust, SocialProvider } from './social-sign-in.ts';

/** The person signing in on the Apple-like page (the page's fields start with these). */
export interface AppleAccount {
  firstName: string;
  lastName: string;
  /** Empty: Apple gives no address. */
  email: string;
  emailVerified: boolean;
  /** Apple sends the `user` field (the name) only on the first authorization. */
  sendUser: boolean;
}

/** The person signing in on the Google-like page. */
export interface GoogleAccount {
  name: string;
  email: string;
  emailVerified: boolean;
  picture: boolean;
}

export interface TestIdpOptions {
  port?: number;
  host?: string;
  apple?: Partial<AppleAccount>;
  google?: Partial<GoogleAccount>;
}

/** One opened authorization page: its provider and its query, as it came. */
export interface AuthorizeRecord {
  provider: SocialProvider;
  query: Record<string, string>;
}

export interface TestIdp {
  /** The provider's own address (no path). */
  url: string;
  /** `url` plus "/idp": where its pages are. */
  base: string;
  jwksUrl: string;
  /** What a test-mode server needs to check this provider's tokens. */
  trust: IdentityTrust;
  authorizations: AuthorizeRecord[];
  /** The bodies of the token endpoint's requests. */
  exchanges: Array<Record<string, string>>;
  /**
   * An ID token signed as this provider would (or, with `stranger`, by a key it never published),
   * with the given claims over the usual ones; a claim set to undefined is left out.
   */
  mint(
    provider: SocialProvider,
    claims?: Record<string, unknown>,
    opts?: { stranger?: boolean; expiresIn?: number },
  ): Promise<string>;
  close(): Promise<void>;
}

export const defaultAppleAccount: AppleAccount = {
  firstName: 'Ann',
  lastName: 'Example',
  email: 'ann@example.org',
  emailVerified: true,
  sendUser: true,
};

export const defaultGoogleAccount: GoogleAccount = {
  name: 'Zoë Ray',
  email: 'zoe@example.org',
  emailVerified: true,
  picture: true,
};

/** The buttons of both sign-in pages, with the value each submits. */
export const idpButtons = {
  Continue: 'continue',
  Cancel: 'cancel',
  'Wrong state': 'wrong-state',
  'No token': 'no-token',
} as const;

const googleSchemePrefix = 'com.googleusercontent.apps';
const lifetimeMs = 10 * 60_000;
const tokenLifetimeS = 600;

interface Pending {
  provider: SocialProvider;
  clientId: string;
  redirectUri: string;
  state: string | undefined;
  nonce: string | undefined;
  challenge: string;
  scope: string;
  at: number;
}

interface IssuedCode {
  clientId: string;
  redirectUri: string;
  challenge: string;
  nonce: string | undefined;
  account: GoogleAccount;
  withIdToken: boolean;
  at: number;
}

class Refusal extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}

export async function startTestIdp(opts: TestIdpOptions = {}): Promise<TestIdp> {
  const kid = randomBytes(8).toString('hex');
  const keys = await generateKeyPair('RS256');
  const stranger = await generateKeyPair('RS256');
  const jwk: JWK = { ...(await exportJWK(keys.publicKey)), kid, alg: 'RS256', use: 'sig' };
  const apple = { ...defaultAppleAccount, ...opts.apple };
  const google = { ...defaultGoogleAccount, ...opts.google };
  const pending = new Map<string, Pending>();
  const codes = new Map<string, IssuedCode>();
  const authorizations: AuthorizeRecord[] = [];
  const exchanges: Array<Record<string, string>> = [];

  const sign = (claims: Record<string, unknown>, key: CryptoKey = keys.privateKey) =>
    new SignJWT(claims as Record<string, unknown>).setProtectedHeader({ alg: 'RS256', kid, typ: 'JWT' }).sign(key);

  function baseClaims(provider: SocialProvider, expiresIn = tokenLifetimeS): Record<string, unknown> {
    const now = Math.floor(Date.now() / 1000);
    return provider === 'apple'
      ? { iss: testAppleIssuer, aud: testAppleServiceId, iat: now, exp: now + expiresIn, auth_time: now }
      : { iss: testGoogleIssuer, azp: testGoogleClientId, aud: testGoogleClientId, iat: now, exp: now + expiresIn };
  }

  function appleToken(p: Pending, a: AppleAccount): Promise<string> {
    const claims: Record<string, unknown> = {
      ...baseClaims('apple'),
      aud: p.clientId,
      sub: subject('apple', a.email || `${a.firstName} ${a.lastName}`),
      nonce: p.nonce,
      nonce_supported: true,
    };
    if (a.email !== '') {
      claims.email = a.email;
      // Apple writes its flags as texts.
      claims.email_verified = a.emailVerified ? 'true' : 'false';
    }
    return sign(claims);
  }

  function googleIdToken(c: IssuedCode, publicBase: string): Promise<string> {
    const a = c.account;
    const sub = subject('google', a.email);
    const claims: Record<string, unknown> = {
      ...baseClaims('google'),
      azp: c.clientId,
      aud: c.clientId,
      sub,
      email: a.email,
      email_verified: a.emailVerified,
      name: a.name,
      given_name: a.name.split(' ')[0],
    };
    if (a.picture) claims.picture = `${publicBase}${testIdpPath}/google/picture/${sub}=s96-c`;
    if (c.nonce !== undefined) claims.nonce = c.nonce;
    return sign(claims);
  }

  function takePending(provider: SocialProvider, tx: string | null): Pending {
    const p = tx === null ? undefined : pending.get(tx);
    if (tx !== null) pending.delete(tx);
    if (!p || p.provider !== provider || Date.now() - p.at > lifetimeMs)
      throw new Refusal(400, 'invalid_request', 'This sign-in page has expired or was already answered.');
    return p;
  }

  async function appleAuthorize(query: URLSearchParams): Promise<string> {
    authorizations.push({ provider: 'apple', query: Object.fromEntries(query) });
    const clientId = query.get('client_id') ?? '';
    if (clientId !== testAppleServiceId) throw new Refusal(400, 'invalid_client', `Unknown client_id "${clientId}".`);
    const redirectUri = query.get('redirect_uri') ?? '';
    if (!isAppleReturnPage(redirectUri))
      throw new Refusal(400, 'invalid_request', 'redirect_uri is not a registered return page.');
    if (query.get('response_type') !== 'code id_token')
      throw new Refusal(400, 'unsupported_response_type', 'response_type must be "code id_token".');
    if (query.get('response_mode') !== 'form_post')
      throw new Refusal(400, 'invalid_request', 'response_mode must be form_post when names or e-mail are asked for.');
    const scope = query.get('scope') ?? '';
    if (!scope.split(' ').every((s) => s === 'name' || s === 'email'))
      throw new Refusal(400, 'invalid_scope', `Unknown scope "${scope}".`);
    const state = query.get('state') ?? '';
    const nonce = query.get('nonce') ?? '';
    if (state === '' || nonce === '') throw new Refusal(400, 'invalid_request', 'state and nonce are required.');
    const tx = remember({ provider: 'apple', clientId, redirectUri, state, nonce, challenge: '', scope });
    return page(pending.get(tx)!, tx, [
      textField('First name', 'first_name', apple.firstName),
      textField('Last name', 'last_name', apple.lastName),
      textField('Email (empty: Apple shares none)', 'email', apple.email),
      checkbox('The email is verified', 'email_verified', apple.emailVerified),
      checkbox('Send the name (a first sign-in)', 'send_user', apple.sendUser),
    ]);
  }

  async function appleAnswer(form: URLSearchParams): Promise<string> {
    const p = takePending('apple', form.get('tx'));
    const answer = form.get('answer');
    const account: AppleAccount = {
      firstName: form.get('first_name') ?? '',
      lastName: form.get('last_name') ?? '',
      email: (form.get('email') ?? '').trim(),
      emailVerified: form.has('email_verified'),
      sendUser: form.has('send_user'),
    };
    const fields = new URLSearchParams();
    if (answer === idpButtons.Cancel) {
      fields.append('state', p.state ?? '');
      fields.append('error', 'user_cancelled_authorize');
    } else {
      fields.append('state', answer === idpButtons['Wrong state'] ? randomHex(16) : (p.state ?? ''));
      fields.append('code', randomToken());
      if (answer !== idpButtons['No token']) fields.append('id_token', await appleToken(p, account));
      if (account.sendUser) {
        const user: Record<string, unknown> = { name: { firstName: account.firstName, lastName: account.lastName } };
        if (account.email !== '') user.email = account.email;
        fields.append('user', JSON.stringify(user));
      }
    }
    return formPostPage(p.redirectUri, fields);
  }

  function googleAuthorize(query: URLSearchParams): string {
    authorizations.push({ provider: 'google', query: Object.fromEntries(query) });
    const clientId = query.get('client_id') ?? '';
    if (clientId !== testGoogleClientId) throw new Refusal(401, 'invalid_client', `The OAuth client was not found.`);
    const redirectUri = query.get('redirect_uri') ?? '';
    if (redirectUri !== `${googleSchemePrefix}.${clientId.split('.')[0]}:/oauth2redirect`)
      throw new Refusal(400, 'redirect_uri_mismatch', 'redirect_uri does not match the client.');
    if (query.get('response_type') !== 'code')
      throw new Refusal(400, 'unsupported_response_type', 'response_type must be "code".');
    const scope = query.get('scope') ?? '';
    if (!scope.split(' ').includes('openid')) throw new Refusal(400, 'invalid_scope', 'scope must include openid.');
    if (query.get('code_challenge_method') !== 'S256')
      throw new Refusal(400, 'invalid_request', 'code_challenge_method must be S256.');
    const challenge = query.get('code_challenge') ?? '';
    if (!/^[A-Za-z0-9_-]{43}$/.test(challenge))
      throw new Refusal(400, 'invalid_request', 'code_challenge must be 43 Base64URL characters.');
    const tx = remember({
      provider: 'google',
      clientId,
      redirectUri,
      state: query.get('state') ?? undefined,
      nonce: query.get('nonce') ?? undefined,
      challenge,
      scope,
    });
    return page(pending.get(tx)!, tx, [
      textField('Name', 'name', google.name),
      textField('Email', 'email', google.email),
      checkbox('The email is verified', 'email_verified', google.emailVerified),
      checkbox('Has a profile picture', 'picture', google.picture),
    ]);
  }

  /** Where Google's page sends the browser: the client's redirect URI with the code or the error. */
  function googleAnswer(form: URLSearchParams): string {
    const p = takePending('google', form.get('tx'));
    const answer = form.get('answer');
    const query = new URLSearchParams();
    if (answer === idpButtons.Cancel) {
      query.append('error', 'access_denied');
      if (p.state !== undefined) query.append('state', p.state);
    } else {
      const code = `4/${randomToken()}`;
      codes.set(code, {
        clientId: p.clientId,
        redirectUri: p.redirectUri,
        challenge: p.challenge,
        nonce: p.nonce,
        account: {
          name: form.get('name') ?? '',
          email: (form.get('email') ?? '').trim(),
          emailVerified: form.has('email_verified'),
          picture: form.has('picture'),
        },
        withIdToken: answer !== idpButtons['No token'],
        at: Date.now(),
      });
      query.append('code', code);
      const state = answer === idpButtons['Wrong state'] ? randomHex(16) : p.state;
      if (state !== undefined) query.append('state', state);
      query.append('scope', p.scope);
    }
    return `${p.redirectUri}?${query}`;
  }

  async function tokenEndpoint(form: URLSearchParams, publicBase: string): Promise<Record<string, unknown>> {
    exchanges.push(Object.fromEntries(form));
    if (form.get('grant_type') !== 'authorization_code')
      throw new Refusal(400, 'unsupported_grant_type', 'Only authorization_code is supported.');
    const clientId = form.get('client_id') ?? '';
    if (clientId !== testGoogleClientId) throw new Refusal(401, 'invalid_client', 'The OAuth client was not found.');
    const code = form.get('code') ?? '';
    const issued = codes.get(code);
    // A code answers once: a second exchange of it fails even if the first did.
    codes.delete(code);
    if (!issued || issued.clientId !== clientId || Date.now() - issued.at > lifetimeMs)
      throw new Refusal(400, 'invalid_grant', 'Malformed auth code.');
    if (form.get('redirect_uri') !== issued.redirectUri) throw new Refusal(400, 'invalid_grant', 'Bad Request');
    const verifier = form.get('code_verifier') ?? '';
    if (!/^[A-Za-z0-9._~-]{43,128}$/.test(verifier) || s256(verifier) !== issued.challenge)
      throw new Refusal(400, 'invalid_grant', 'Invalid code verifier.');
    const answer: Record<string, unknown> = {
      access_token: `ya29.${randomToken()}`,
      expires_in: 3599,
      scope: 'openid email profile',
      token_type: 'Bearer',
    };
    if (issued.withIdToken) answer.id_token = await googleIdToken(issued, publicBase);
    return answer;
  }

  function remember(p: Omit<Pending, 'at'>): string {
    const tx = randomToken();
    pending.set(tx, { ...p, at: Date.now() });
    return tx;
  }

  async function route(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const url = new URL(req.url ?? '/', 'http://localhost');
    const method = (req.method ?? 'GET').toUpperCase();
    const path = url.pathname.startsWith(`${testIdpPath}/`) ? url.pathname.slice(testIdpPath.length) : '';
    const form = async () => {
      const type = String(req.headers['content-type'] ?? '');
      const body = await readSmallBody(req);
      if (!/^application\/x-www-form-urlencoded\b/i.test(type))
        throw new Refusal(400, 'invalid_request', 'The body must be a form.');
      return new URLSearchParams(body);
    };
    const picture = /^\/google\/picture\/([A-Za-z0-9_-]+)(?:=s(\d{1,4})(-c)?)?$/.exec(path);
    if (method === 'GET' && path === '/jwks') return json(res, 200, { keys: [jwk] });
    if (method === 'GET' && path === '/apple/auth/authorize')
      return html(res, 200, await appleAuthorize(url.searchParams));
    if (method === 'POST' && path === '/apple/answer') return html(res, 200, await appleAnswer(await form()));
    if (method === 'GET' && path === '/google/o/oauth2/v2/auth')
      return html(res, 200, googleAuthorize(url.searchParams));
    if (method === 'POST' && path === '/google/answer') {
      res.writeHead(302, { Location: googleAnswer(await form()), 'Cache-Control': 'no-store' });
      return void res.end();
    }
    if (method === 'POST' && path === '/google/token') {
      try {
        return json(res, 200, await tokenEndpoint(await form(), publicBase(req)));
      } catch (err) {
        if (!(err instanceof Refusal)) throw err;
        return json(res, err.status, { error: err.code, error_description: err.message });
      }
    }
    if (method === 'GET' && picture) {
      const size = picture[2] === undefined ? 96 : Number(picture[2]);
      if (size < 1 || size > 2048) throw new Refusal(400, 'invalid_request', 'Sizes go from 1 to 2048.');
      res.writeHead(200, { 'Content-Type': 'image/png', 'Cache-Control': 'public, max-age=86400' });
      return void res.end(squarePng(size, colourOf(picture[1]!)));
    }
    throw new Refusal(404, 'not_found', 'No such page.');
  }

  const server = createServer((req, res) => {
    route(req, res).catch((err: unknown) => {
      const refusal = err instanceof Refusal ? err : new Refusal(500, 'server_error', String(err));
      if (res.headersSent) return void res.destroy();
      html(res, refusal.status, errorPage(refusal));
    });
  });
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(opts.port ?? 0, opts.host ?? '127.0.0.1', () => resolve());
  });
  const address = server.address() as AddressInfo;
  const host = address.family === 'IPv6' ? `[${address.address}]` : address.address;
  const url = `http://${host}:${address.port}`;
  const jwksUrl = `${url}${testIdpPath}/jwks`;
  let closed: Promise<void> | undefined;

  return {
    url,
    base: url + testIdpPath,
    jwksUrl,
    trust: {
      jwksUrl,
      apple: { issuer: testAppleIssuer, audience: testAppleServiceId },
      google: { issuer: testGoogleIssuer, audience: testGoogleClientId },
    },
    authorizations,
    exchanges,
    async mint(provider, claims = {}, o = {}) {
      const all: Record<string, unknown> = {
        ...baseClaims(provider, o.expiresIn),
        sub: subject(provider, 'minted'),
        email: provider === 'apple' ? 'ann@example.org' : 'zoe@example.org',
        email_verified: provider === 'apple' ? 'true' : true,
        ...claims,
      };
      for (const [k, v] of Object.entries(all)) if (v === undefined) delete all[k];
      return sign(all, o.stranger ? stranger.privateKey : keys.privateKey);
    },
    close: () =>
      (closed ??= new Promise<void>((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      })),
  };
}

/** Whether the address is an Apple return page of the product server ("…/api/auth/apple/return"). */
function isAppleReturnPage(address: string): boolean {
  try {
    const u = new URL(address);
    return (u.protocol === 'https:' || u.protocol === 'http:') && u.pathname.endsWith(`/api${appleReturnPath}`);
  } catch {
    return false;
  }
}

/** The address this provider was reached at, as the caller named it (a proxy in front included). */
function publicBase(req: IncomingMessage): string {
  const first = (v: string | string[] | undefined) => (Array.isArray(v) ? v[0] : v)?.split(',')[0]?.trim();
  const proto = first(req.headers['x-forwarded-proto']) === 'https' ? 'https' : 'http';
  const host = first(req.headers['x-forwarded-host']) ?? req.headers.host ?? 'localhost';
  return `${proto}://${host}`;
}

function readSmallBody(req: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    req.on('data', (chunk: Buffer) => {
      size += chunk.length;
      if (size > 64 * 1024) {
        reject(new Refusal(413, 'invalid_request', 'The body is too large.'));
        req.destroy();
      } else chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

const randomToken = () => randomBytes(24).toString('base64url');
const randomHex = (n: number) => randomBytes(n).toString('hex');
const s256 = (verifier: string) => createHash('sha256').update(verifier, 'ascii').digest('base64url');
const subject = (provider: string, who: string) =>
  createHash('sha256').update(`${provider}:${who}`).digest('hex').slice(0, 24);

function json(res: ServerResponse, status: number, value: unknown): void {
  const body = JSON.stringify(value);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(body),
    'Cache-Control': 'no-store',
  });
  res.end(body);
}

function html(res: ServerResponse, status: number, body: string): void {
  res.writeHead(status, {
    'Content-Type': 'text/html; charset=utf-8',
    'Content-Length': Buffer.byteLength(body),
    'Cache-Control': 'no-store',
    'Referrer-Policy': 'no-referrer',
  });
  res.end(body);
}

const escapeHtml = (text: string) =>
  text.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c] ?? c);

const style =
  'body{font:15px system-ui,sans-serif;margin:0;display:grid;place-items:center;min-height:100vh;background:#f4f4f5}' +
  'main{background:#fff;padding:24px 28px;border-radius:14px;box-shadow:0 8px 32px #0002;width:360px}' +
  'label{display:block;margin:10px 0}input:not([type=checkbox]){display:block;width:100%;box-sizing:border-box;padding:6px}' +
  '.buttons{display:grid;grid-template-columns:1fr 1fr;gap:8px;margin-top:16px}button{padding:8px}';

function shell(title: string, content: string): string {
  return (
    `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>` +
    `<meta name="viewport" content="width=device-width"><style>${style}</style></head><body><main>${content}</main></body></html>`
  );
}

const textField = (label: string, name: string, value: string) =>
  `<label>${escapeHtml(label)}<input name="${name}" value="${escapeHtml(value)}"></label>`;
const checkbox = (label: string, name: string, checked: boolean) =>
  `<label><input type="checkbox" name="${name}" value="yes"${checked ? ' checked' : ''}> ${escapeHtml(label)}</label>`;

/** The sign-in page of a pending authorization: who asks for what, the account's fields, the buttons. */
function page(p: Pending, tx: string, fields: string[]): string {
  const title = `Sign in with ${p.provider === 'apple' ? 'Apple' : 'Google'}`;
  const intro = `Test identity provider. Sign in to ${p.clientId}, sharing ${p.scope}.`;
  const buttons = Object.entries(idpButtons)
    .map(([label, value]) => `<button name="answer" value="${value}">${escapeHtml(label)}</button>`)
    .join('');
  return shell(
    title,
    `<h1>${escapeHtml(title)}</h1><p>${escapeHtml(intro)}</p>` +
      `<form method="post" action="${testIdpPath}/${p.provider}/answer">` +
      `<input type="hidden" name="tx" value="${escapeHtml(tx)}">${fields.join('')}` +
      `<div class="buttons">${buttons}</div></form>`,
  );
}

/** Apple's "form_post" answer: a page that posts the fields to the return page at once. */
function formPostPage(action: string, fields: URLSearchParams): string {
  const inputs = [...fields]
    .map(([k, v]) => `<input type="hidden" name="${escapeHtml(k)}" value="${escapeHtml(v)}">`)
    .join('');
  return shell(
    'Signing in…',
    `<form method="post" action="${escapeHtml(action)}">${inputs}<noscript><button>Continue</button></noscript></form>` +
      '<script>document.forms[0].submit()</script>',
  );
}

function errorPage(r: Refusal): string {
  return shell(`Error ${r.status}`, `<h1>Error ${r.status}: ${escapeHtml(r.code)}</h1><p>${escapeHtml(r.message)}</p>`);
}

/** A colour of the account's own, so different people get different pictures. */
function colourOf(id: string): [number, number, number] {
  const d = createHash('sha256').update(id).digest();
  return [64 + (d[0]! % 160), 64 + (d[1]! % 160), 64 + (d[2]! % 160)];
}

/** A size × size PNG of one colour with a lighter disc in the middle (8-bit RGB). */
export function squarePng(size: number, [r, g, b]: [number, number, number]): Buffer {
  const row = 1 + size * 3;
  const raw = Buffer.alloc(row * size);
  const c = (size - 1) / 2;
  const radius2 = (size * 0.3) ** 2;
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const inside = (x - c) ** 2 + (y - c) ** 2 <= radius2;
      const at = y * row + 1 + x * 3;
      raw[at] = inside ? 255 - ((255 - r) >> 1) : r;
      raw[at + 1] = inside ? 255 - ((255 - g) >> 1) : g;
      raw[at + 2] = inside ? 255 - ((255 - b) >> 1) : b;
    }
  }
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(8 + data.length + 4);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // colour type: RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
