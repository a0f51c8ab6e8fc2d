import { type App, deviceInfo, type DeviceInfo } from '../app.ts';
import { checkCode, sendCode, signInCodes, type CodeSentHook } from '../codes.ts';
import type { UserRow } from '../db.ts';
import { HttpError, RawAnswer, text, type Router } from '../http.ts';
import { randomId, randomToken, sha256 } from '../secrets.ts';

const emailPattern = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** Where the Apple return page sends Apple's answer: into the app's sign-in sheet. */
export const appleCallbackUrl = 'vorlin://sign-in/apple';
/** Apple's form fields that the app reads, in the order the callback carries them. */
export const appleAnswerFields = ['state', 'code', 'id_token', 'user', 'error'] as const;

export function normalEmail(raw: string): string {
  const email = raw.trim().toLowerCase();
  if (email.length > 254 || !emailPattern.test(email))
    throw new HttpError(400, 'INVALID_EMAIL', 'Not an e-mail address');
  return email;
}

/** The user with this address, made on first sign-in. */
export function userForEmail(app: App, email: string, method: string, name?: string): UserRow {
  const found = app.db.prepare<[string], UserRow>('SELECT * FROM users WHERE email = ?').get(email);
  if (found) {
    const methods = JSON.parse(found.sign_in_with) as string[];
    if (!methods.includes(method)) {
      methods.push(method);
      app.db.prepare('UPDATE users SET sign_in_with = ? WHERE id = ?').run(JSON.stringify(methods), found.id);
    }
    return app.userById(found.id)!;
  }
  const id = randomId();
  app.db
    .prepare('INSERT INTO users (id, email, name, avatar_color, sign_in_with, created_at) VALUES (?, ?, ?, ?, ?, ?)')
    .run(
      id,
      email,
      (name ?? email.split('@')[0] ?? '').slice(0, 100),
      app.colorFor(id),
      JSON.stringify([method]),
      app.now(),
    );
  return app.userById(id)!;
}

/** A new session for the user; only the token's digest is stored. */
export function createSession(app: App, userId: string, device: DeviceInfo | undefined): string {
  const token = randomToken(32);
  const now = app.now();
  app.db
    .prepare(
      'INSERT INTO sessions (id, token_hash, user_id, created_at, last_used_at, platform, device_name, app_version) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
    )
    .run(
      randomId(),
      sha256(token),
      userId,
      now,
      now,
      device?.platform ?? '',
      device?.deviceName ?? '',
      device?.appVersion ?? '',
    );
  return token;
}

export function authRoutes(router: Router, app: App, onCodeSent?: CodeSentHook): void {
  router.add('POST', '/auth/email-otp/send-verification-otp', (ctx) => {
    const body = ctx.json();
    const email = normalEmail(text(body, 'email', 'INVALID_EMAIL'));
    const type = body.type ?? 'sign-in';
    if (type !== 'sign-in') throw new HttpError(400, 'invalid_type', 'Only sign-in codes are sent here');
    sendCode(app, signInCodes, email, email, onCodeSent);
    return { success: true };
  });

  router.add('POST', '/auth/sign-in/email-otp', (ctx) => {
    const body = ctx.json();
    const email = normalEmail(text(body, 'email', 'INVALID_EMAIL'));
    const otp = text(body, 'otp', 'INVALID_OTP');
    checkCode(app, signInCodes, email, otp);
    const user = userForEmail(app, email, 'email');
    const token = createSession(app, user.id, deviceInfo(ctx));
    return { token, user: app.userJson(user) };
  });

  // Apple posts its answer here (response_mode "form_post"); the app's sign-in sheet catches the
  // redirect into the "vorlin" scheme and reads Apple's fields from its query. The answer holds
  // tokens: no cache or referrer may keep it.
  router.add('POST', '/auth/apple/return', (ctx) => {
    if (!/^application\/x-www-form-urlencoded\b/i.test(ctx.contentType))
      throw new HttpError(415, 'unsupported_media_type', 'Apple posts a form');
    const form = new URLSearchParams(ctx.raw.toString('utf8'));
    const query = new URLSearchParams();
    for (const field of appleAnswerFields) {
      const value = form.get(field);
      if (value !== null) query.append(field, value);
    }
    return new RawAnswer(303, '', '', {
      Location: `${appleCallbackUrl}?${query}`,
      'Cache-Control': 'no-store',
      'Referrer-Policy': 'no-referrer',
    });
  });

  // Apple and Google identity tokens can only be checked against the providers' published keys,
  // which this offline server cannot fetch; it says so instead of accepting unchecked tokens.
  router.add('POST', '/auth/sign-in/social', (ctx) => {
    const body = ctx.json();
    const provider = body.provider;
    if (provider !== 'apple' && provider !== 'google') throw new HttpError(400, 'invalid_provider', 'Unknown provider');
    throw new HttpError(501, 'provider_unavailable', 'This server signs in by e-mailed code only');
  });

  router.add('GET', '/auth/get-session', (ctx) => {
    const c = app.caller(ctx);
    if (!c) return { session: null, user: null };
    return {
      session: { id: c.session.id, userId: c.user.id, lastUsedAt: c.session.last_used_at },
      user: app.userJson(c.user),
    };
  });

  router.add('POST', '/auth/sign-out', (ctx) => {
    const c = app.caller(ctx);
    if (c) {
      app.db.prepare('DELETE FROM sessions WHERE id = ?').run(c.session.id);
      app.live.sessionEnded(c.session.id);
    }
    return { success: true };
  });

  router.add('POST', '/auth/delete-user', (ctx) => {
    const c = app.requireCaller(ctx);
    const owned = app.db.prepare<[string], { id: string }>('SELECT id FROM sheets WHERE owner_id = ?').all(c.user.id);
    app.db.transaction(() => {
      for (const s of owned) app.deleteSheet(s.id);
      app.db.prepare('DELETE FROM users WHERE id = ?').run(c.user.id);
    })();
    app.live.userEnded(c.user.id);
    return { success: true };
  });
}
