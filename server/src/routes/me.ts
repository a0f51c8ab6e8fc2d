import type { App } from '../app.ts';
import { checkCode, sendCode, unlockCodes, type CodeSentHook } from '../codes.ts';
import type { UserRow } from '../db.ts';
import { HttpError, imageLimit, noContent, optionalText, RawAnswer, text, type Router } from '../http.ts';
import { hashSecret, randomToken, verifySecret } from '../secrets.ts';

const usernamePattern = /^[A-Za-z0-9_]{3,20}$/;
const pinPattern = /^[0-9]{4}$/;
/** Wrong PIN checks allowed per window before the check is stopped for the rest of it. */
const pinTries = 5;
const pinWindowMs = 15 * 60_000;
/** The picture types taken, each with the test its bytes must pass. */
const imageTypes: Record<string, (bytes: Buffer) => boolean> = {
  'image/webp': (b) =>
    b.length >= 12 && b.toString('latin1', 0, 4) === 'RIFF' && b.toString('latin1', 8, 12) === 'WEBP',
  'image/png': (b) => b.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])),
  'image/jpeg': (b) => b.length >= 3 && b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff,
};
const unitKinds = ['distance', 'length', 'weight', 'volume', 'temperature'];

export const defaultPreference = {
  currency: 'USD',
  units: 'metric' as unknown,
  numberFormat: '1,234.56',
  appearance: 'system',
  accent: null as string | null,
  theme: null as string | null,
  notifySharedEdits: true,
  sheetsView: null as unknown,
  updatedAt: 0,
};

type Checker = (v: unknown) => boolean;
const preferenceFields: Record<string, Checker> = {
  currency: (v) => typeof v === 'string' && /^[A-Z]{3}$/.test(v),
  units: (v) =>
    v === 'metric' ||
    v === 'imperial' ||
    (typeof v === 'object' &&
      v !== null &&
      !Array.isArray(v) &&
      unitKinds.every((k) => {
        const x = (v as Record<string, unknown>)[k];
        return x === 'metric' || x === 'imperial';
      })),
  numberFormat: (v) => v === '1,234.56' || v === '1.234,56' || v === '1 234,56',
  appearance: (v) => v === 'system' || v === 'light' || v === 'dark',
  accent: (v) => v === null || (typeof v === 'string' && v.length <= 64),
  theme: (v) => v === null || (typeof v === 'string' && v.length <= 64),
  notifySharedEdits: (v) => typeof v === 'boolean',
  sheetsView: (v) => v === null || (typeof v === 'object' && !Array.isArray(v) && JSON.stringify(v).length <= 4096),
};

export function meJson(app: App, u: UserRow) {
  return {
    user: app.userJson(u),
    preference: u.preference ? JSON.parse(u.preference) : null,
    hasLockPin: u.lock_pin_hash !== null,
    lockPinUpdatedAt: u.lock_pin_updated_at,
    signInWith: JSON.parse(u.sign_in_with) as string[],
  };
}

export function meRoutes(router: Router, app: App, onCodeSent?: CodeSentHook): void {
  router.add('GET', '/me', (ctx) => meJson(app, app.requireCaller(ctx).user));

  router.add('PATCH', '/me', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const body = ctx.json();
    const name = optionalText(body, 'name');
    const username = optionalText(body, 'username', 'invalid_username');
    if (name !== undefined) {
      const trimmed = name.trim();
      if (trimmed.length === 0 || trimmed.length > 100)
        throw new HttpError(400, 'invalid_name', 'A name has 1 to 100 characters');
      app.db.prepare('UPDATE users SET name = ? WHERE id = ?').run(trimmed, user.id);
    }
    if (username !== undefined) {
      if (!usernamePattern.test(username)) throw new HttpError(400, 'invalid_username');
      const key = username.toLowerCase();
      const holder = app.q.userByUsername.get(key);
      if (holder && holder.id !== user.id) throw new HttpError(409, 'username_taken');
      app.db.prepare('UPDATE users SET username = ?, username_key = ? WHERE id = ?').run(username, key, user.id);
    }
    return app.userJson(app.userById(user.id)!);
  });

  router.add('GET', '/usernames/:name', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const name = ctx.params.name!;
    if (!usernamePattern.test(name)) return { available: false };
    const holder = app.q.userByUsername.get(name.toLowerCase());
    return { available: !holder || holder.id === user.id };
  });

  router.add(
    'PUT',
    '/me/avatar',
    (ctx) => {
      const { user } = app.requireCaller(ctx);
      const type = ctx.contentType.split(';')[0]!.trim().toLowerCase();
      const isType = Object.hasOwn(imageTypes, type) ? imageTypes[type] : undefined;
      if (!isType) throw new HttpError(415, 'unsupported_media_type', 'Send a WebP, PNG or JPEG image');
      if (ctx.raw.length === 0) throw new HttpError(400, 'invalid_image', 'The image is empty');
      // The picture is served under the type it came as: bytes of another kind are refused.
      if (!isType(ctx.raw)) throw new HttpError(400, 'invalid_image', `The bytes are not a ${type} image`);
      // A fresh key per upload, so caches never show the old picture under the new address.
      const key = `${randomToken(16)}.${type.slice('image/'.length)}`;
      app.db.transaction(() => {
        app.q.clearAvatar.run(user.id);
        app.db
          .prepare('INSERT INTO avatars (key, user_id, content_type, bytes) VALUES (?, ?, ?, ?)')
          .run(key, user.id, type, ctx.raw);
        app.db.prepare('UPDATE users SET avatar_key = ? WHERE id = ?').run(key, user.id);
      })();
      return { avatarUrl: app.userJson(app.userById(user.id)!).avatarUrl };
    },
    imageLimit,
  );

  router.add('DELETE', '/me/avatar', (ctx) => {
    const { user } = app.requireCaller(ctx);
    app.db.transaction(() => {
      app.q.clearAvatar.run(user.id);
      app.db.prepare('UPDATE users SET avatar_key = NULL WHERE id = ?').run(user.id);
    })();
    return noContent;
  });

  // Pictures are shown by image elements, which send no token; the key is unguessable.
  router.add('GET', '/avatars/:key', (ctx) => {
    const row = app.db
      .prepare<[string], { content_type: string; bytes: Buffer }>(
        'SELECT content_type, bytes FROM avatars WHERE key = ?',
      )
      .get(ctx.params.key!);
    if (!row) throw new HttpError(404, 'not_found');
    return new RawAnswer(200, row.bytes, row.content_type, {
      'Cache-Control': 'public, max-age=31536000, immutable',
      'X-Content-Type-Options': 'nosniff',
    });
  });

  router.add('PATCH', '/me/preferences', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const body = ctx.json();
    const current = user.preference
      ? (JSON.parse(user.preference) as Record<string, unknown>)
      : { ...defaultPreference };
    for (const [key, check] of Object.entries(preferenceFields)) {
      if (!(key in body)) continue;
      if (!check(body[key])) throw new HttpError(400, 'invalid_preferences', `${key} is not valid`);
      current[key] = body[key];
    }
    current.updatedAt = app.now();
    app.db.prepare('UPDATE users SET preference = ? WHERE id = ?').run(JSON.stringify(current), user.id);
    return current;
  });

  router.add('PUT', '/me/lock-pin', async (ctx) => {
    const { user } = app.requireCaller(ctx);
    const body = ctx.json();
    const pin = text(body, 'pin', 'invalid_pin');
    if (!pinPattern.test(pin)) throw new HttpError(400, 'invalid_pin', 'A PIN is four digits');
    const currentPin = optionalText(body, 'currentPin', 'invalid_pin');
    const code = optionalText(body, 'code', 'wrong_code');
    if (code !== undefined) {
      checkCode(app, unlockCodes, user.id, code);
    } else if (user.lock_pin_hash !== null) {
      if (currentPin === undefined) throw new HttpError(409, 'pin_exists');
      await checkPin(app, user, currentPin);
    }
    const updatedAt = app.now();
    app.db
      .prepare('UPDATE users SET lock_pin_hash = ?, lock_pin_updated_at = ? WHERE id = ?')
      .run(await hashSecret(pin), updatedAt, user.id);
    app.q.clearPinTries.run(user.id);
    return { lockPinUpdatedAt: updatedAt };
  });

  router.add('POST', '/me/lock-pin/check', async (ctx) => {
    const { user } = app.requireCaller(ctx);
    const pin = text(ctx.json(), 'pin', 'wrong_pin');
    if (user.lock_pin_hash === null) throw new HttpError(409, 'no_pin');
    await checkPin(app, user, pin);
    return { lockPinUpdatedAt: user.lock_pin_updated_at };
  });

  router.add('POST', '/me/unlock-code', (ctx) => {
    const { user } = app.requireCaller(ctx);
    sendCode(app, unlockCodes, user.id, user.email, onCodeSent);
    return noContent;
  });

  router.add('GET', '/devices', (ctx) => {
    const c = app.requireCaller(ctx);
    return app.db
      .prepare<
        [string],
        { id: string; platform: string; device_name: string; app_version: string; last_used_at: number }
      >(
        'SELECT id, platform, device_name, app_version, last_used_at FROM sessions WHERE user_id = ? ORDER BY last_used_at DESC',
      )
      .all(c.user.id)
      .map((d) => ({
        id: d.id,
        platform: d.platform,
        deviceName: d.device_name,
        appVersion: d.app_version,
        lastUsedAt: d.last_used_at,
        current: d.id === c.session.id,
      }));
  });

  router.add('DELETE', '/devices/:id', (ctx) => {
    const c = app.requireCaller(ctx);
    const gone = app.db.prepare('DELETE FROM sessions WHERE id = ? AND user_id = ?').run(ctx.params.id!, c.user.id);
    if (gone.changes === 0) throw new HttpError(404, 'not_found', 'No such device');
    app.live.sessionEnded(ctx.params.id!);
    return noContent;
  });

  router.add('PUT', '/push-token', (ctx) => {
    const c = app.requireCaller(ctx);
    const body = ctx.json();
    const service = text(body, 'service');
    const token = text(body, 'token');
    const apnsTopic = text(body, 'apnsTopic');
    const apnsEnv = text(body, 'apnsEnv');
    const timeZone = optionalText(body, 'timeZone');
    if (service !== 'apns' || !/^[0-9a-f]{16,400}$/.test(token) || apnsTopic.length > 200 || apnsEnv.length > 40) {
      throw new HttpError(400, 'invalid_push_token');
    }
    if (timeZone !== undefined && timeZone.length > 100) throw new HttpError(400, 'invalid_push_token');
    app.db
      .prepare('UPDATE sessions SET push = ? WHERE id = ?')
      .run(JSON.stringify({ service, token, apnsTopic, apnsEnv, timeZone: timeZone ?? null }), c.session.id);
    return noContent;
  });
}

/** Checks a PIN with the per-user limit on wrong tries. */
async function checkPin(app: App, user: UserRow, pin: string): Promise<void> {
  const now = app.now();
  const row = app.db
    .prepare<[string], { wrong: number; window_start: number }>(
      'SELECT wrong, window_start FROM pin_tries WHERE user_id = ?',
    )
    .get(user.id);
  const inWindow = row && now - row.window_start < pinWindowMs;
  if (inWindow && row.wrong >= pinTries) {
    throw new HttpError(429, 'rate_limited', 'Too many wrong PINs', (row.window_start + pinWindowMs - now) / 1000);
  }
  if (pinPattern.test(pin) && user.lock_pin_hash && (await verifySecret(pin, user.lock_pin_hash))) {
    app.q.clearPinTries.run(user.id);
    return;
  }
  if (inWindow) app.db.prepare('UPDATE pin_tries SET wrong = wrong + 1 WHERE user_id = ?').run(user.id);
  else
    app.db
      .prepare(
        'INSERT INTO pin_tries (user_id, wrong, window_start) VALUES (?, 1, ?) ON CONFLICT (user_id) DO UPDATE SET wrong = 1, window_start = excluded.window_start',
      )
      .run(user.id, now);
  throw new HttpError(400, 'wrong_pin');
}
