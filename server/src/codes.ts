import type { App } from './app.ts';
import type { CodeRow } from './db.ts';
import { HttpError } from './http.ts';
import { sameDigest, sha256, sixDigits } from './secrets.ts';

/** The rules of one kind of e-mailed code. */
export interface CodePolicy {
  purpose: string;
  ttlMs: number;
  /** Wrong entries allowed before the code is void. */
  attempts: number;
  /** The least time between two sends to one subject. */
  resendMs: number;
  /** At most this many sends per subject per hour. */
  perHour: number;
  /** The codes of the answers: wrong, expired, too many wrong tries (and their statuses). */
  wrong: [number, string];
  expired: [number, string];
  exhausted: [number, string];
}

export const signInCodes: CodePolicy = {
  purpose: 'sign-in',
  ttlMs: 5 * 60_000,
  attempts: 3,
  resendMs: 30_000,
  perHour: 10,
  wrong: [400, 'INVALID_OTP'],
  expired: [400, 'OTP_EXPIRED'],
  exhausted: [403, 'TOO_MANY_ATTEMPTS'],
};

export const unlockCodes: CodePolicy = {
  purpose: 'unlock',
  ttlMs: 10 * 60_000,
  attempts: 5,
  resendMs: 30_000,
  perHour: 10,
  wrong: [400, 'wrong_code'],
  expired: [400, 'code_expired'],
  exhausted: [429, 'rate_limited'],
};

const hashOf = (purpose: string, subject: string, code: string) => sha256(`${purpose}\n${subject}\n${code}`);

/** Told of every code sent, with the address it went to. */
export type CodeSentHook = (email: string, code: string) => void;

/**
 * Makes and "sends" a code: this server has no mail service, so the code goes to its log
 * (and to the hook, when one is given). Refuses sends that come too fast.
 */
export function sendCode(
  app: App,
  policy: CodePolicy,
  subject: string,
  email: string,
  onCodeSent?: CodeSentHook,
): void {
  const now = app.now();
  const db = app.db;
  const last = db
    .prepare<[string, string], { sent_at: number }>(
      'SELECT MAX(sent_at) AS sent_at FROM code_sends WHERE purpose = ? AND subject = ?',
    )
    .get(policy.purpose, subject);
  if (last?.sent_at != null && now - last.sent_at < policy.resendMs) {
    throw new HttpError(
      429,
      'resend_too_soon',
      'Wait before asking for another code',
      (policy.resendMs - (now - last.sent_at)) / 1000,
    );
  }
  db.prepare('DELETE FROM code_sends WHERE sent_at < ?').run(now - 3_600_000);
  const recent = db
    .prepare<[string, string, number], { n: number; first: number | null }>(
      'SELECT COUNT(*) AS n, MIN(sent_at) AS first FROM code_sends WHERE purpose = ? AND subject = ? AND sent_at >= ?',
    )
    .get(policy.purpose, subject, now - 3_600_000);
  if (recent && recent.n >= policy.perHour && recent.first !== null) {
    throw new HttpError(429, 'rate_limited', 'Too many codes asked for', (recent.first + 3_600_000 - now) / 1000);
  }
  const code = sixDigits();
  db.transaction(() => {
    db.prepare(
      `INSERT INTO codes (purpose, subject, code_hash, sent_at, expires_at, attempts) VALUES (?, ?, ?, ?, ?, 0)
       ON CONFLICT (purpose, subject) DO UPDATE SET code_hash = excluded.code_hash, sent_at = excluded.sent_at, expires_at = excluded.expires_at, attempts = 0`,
    ).run(policy.purpose, subject, hashOf(policy.purpose, subject, code), now, now + policy.ttlMs);
    db.prepare('INSERT INTO code_sends (purpose, subject, sent_at) VALUES (?, ?, ?)').run(policy.purpose, subject, now);
  })();
  onCodeSent?.(email, code);
  app.log(`${policy.purpose} code for ${email}: ${code} (valid ${Math.round(policy.ttlMs / 60_000)} minutes)`);
}

/** Checks an entered code; a right one is used up, wrong ones count towards the limit. */
export function checkCode(app: App, policy: CodePolicy, subject: string, entered: string): void {
  const db = app.db;
  const row = db
    .prepare<[string, string], CodeRow>(
      'SELECT code_hash, sent_at, expires_at, attempts FROM codes WHERE purpose = ? AND subject = ?',
    )
    .get(policy.purpose, subject);
  const remove = () => db.prepare('DELETE FROM codes WHERE purpose = ? AND subject = ?').run(policy.purpose, subject);
  if (!row) throw new HttpError(policy.expired[0], policy.expired[1], 'No code is waiting; send a new one');
  if (app.now() >= row.expires_at) {
    remove();
    throw new HttpError(policy.expired[0], policy.expired[1], 'The code has expired');
  }
  if (row.attempts >= policy.attempts) {
    remove();
    throw new HttpError(policy.exhausted[0], policy.exhausted[1], 'Too many wrong tries; send a new code');
  }
  if (!sameDigest(row.code_hash, hashOf(policy.purpose, subject, entered.trim()))) {
    db.prepare('UPDATE codes SET attempts = attempts + 1 WHERE purpose = ? AND subject = ?').run(
      policy.purpose,
      subject,
    );
    throw new HttpError(policy.wrong[0], policy.wrong[1], 'Wrong code');
  }
  remove();
}
