import type { Db, Queries, Role, SessionRow, SheetRow, UserRow } from './db.ts';
import { bearerToken, HttpError, type RequestContext } from './http.ts';
import { sha256 } from './secrets.ts';
import type { SheetDocs } from './sheet-docs.ts';
import type { Versions } from './versions.ts';

/** What the REST routes tell the live sockets. */
export interface LiveEvents {
  roleChanged(sheetId: string, userId: string, role: Role): void;
  /** The user no longer has the sheet (removed or left). */
  removed(sheetId: string, userId: string): void;
  /** The sheet went to the Trash or was deleted. */
  trashed(sheetId: string): void;
  sessionEnded(sessionId: string): void;
  userEnded(userId: string): void;
}

export interface AppParts {
  db: Db;
  queries: Queries;
  docs: SheetDocs;
  versions: Versions;
  /** The live sockets, told of changes that end or alter a socket's access. */
  live: LiveEvents;
  now: () => number;
  log: (line: string) => void;
}

export interface Caller {
  user: UserRow;
  session: SessionRow;
}

export interface DeviceInfo {
  platform: string;
  appVersion: string;
  deviceName: string;
}

const avatarColors = [
  '#E5484D',
  '#F76B15',
  '#FFC53D',
  '#46A758',
  '#12A594',
  '#0090FF',
  '#3E63DD',
  '#8E4EC6',
  '#D6409F',
  '#A18072',
];

/** Everything the routes share: the database, the sheet documents, the live sockets, the clock and the log. */
export class App {
  readonly db: Db;
  readonly q: Queries;
  readonly docs: SheetDocs;
  readonly versions: Versions;
  readonly live: LiveEvents;
  readonly now: () => number;
  readonly log: (line: string) => void;
  /** The address clients reach this server at (known once listening), used in links and avatar URLs. */
  baseUrl = '';

  constructor(parts: AppParts) {
    this.db = parts.db;
    this.q = parts.queries;
    this.docs = parts.docs;
    this.versions = parts.versions;
    this.live = parts.live;
    this.now = parts.now;
    this.log = parts.log;
  }

  close(): void {
    this.versions.close();
    this.docs.close();
  }

  colorFor(id: string): string {
    let h = 0;
    for (const ch of id) h = (h * 31 + ch.charCodeAt(0)) >>> 0;
    return avatarColors[h % avatarColors.length]!;
  }

  userJson(u: UserRow) {
    return {
      id: u.id,
      name: u.name,
      username: u.username,
      email: u.email,
      avatarUrl: u.avatar_key ? `${this.baseUrl}/api/avatars/${u.avatar_key}` : null,
      avatarColor: u.avatar_color,
    };
  }

  userById(id: string): UserRow | undefined {
    return this.q.userById.get(id);
  }

  /** The caller behind the bearer token, or none. Marks the device as used. */
  caller(ctx: RequestContext): Caller | undefined {
    const token = bearerToken(ctx.req);
    if (!token) return undefined;
    const session = this.q.sessionByToken.get(sha256(token));
    if (!session) return undefined;
    const user = this.userById(session.user_id);
    if (!user) return undefined;
    const device = deviceInfo(ctx);
    const now = this.now();
    this.db
      .prepare(
        'UPDATE sessions SET last_used_at = @now, platform = COALESCE(@platform, platform), device_name = COALESCE(@deviceName, device_name), app_version = COALESCE(@appVersion, app_version) WHERE id = @id',
      )
      .run({
        now,
        id: session.id,
        platform: device?.platform ?? null,
        deviceName: device?.deviceName ?? null,
        appVersion: device?.appVersion ?? null,
      });
    return { user, session: { ...session, last_used_at: now } };
  }

  requireCaller(ctx: RequestContext): Caller {
    const c = this.caller(ctx);
    if (!c) throw new HttpError(401, 'unauthorized', 'Sign in first');
    return c;
  }

  /**
   * The sheet and the caller's role in it. Unknown sheets answer 404, and so do sheets the caller
   * never had, so that nobody learns which ids exist; a member who left or was removed gets 403;
   * sheets in the Trash answer 410 unless `inTrash` allows them.
   */
  sheetFor(
    userId: string,
    sheetId: string,
    allowed: readonly Role[],
    opts: { inTrash?: boolean } = {},
  ): { sheet: SheetRow; role: Role } {
    const sheet = this.q.sheetById.get(sheetId);
    const member = sheet && this.q.memberRole.get(sheetId, userId);
    if (!sheet || !member) {
      if (sheet && this.q.isFormerMember.get(sheetId, userId))
        throw new HttpError(403, 'forbidden', 'No longer a member of this sheet');
      throw new HttpError(404, 'not_found', 'No such sheet');
    }
    if (sheet.deleted_at !== null && !opts.inTrash)
      throw new HttpError(410, 'sheet_trashed', 'The sheet is in the Trash');
    if (!allowed.includes(member.role)) throw new HttpError(403, 'forbidden', `Needs the role ${allowed.join(' or ')}`);
    return { sheet, role: member.role };
  }

  /** Takes a member out of a sheet (their tags on it go too), remembered as a former member. */
  removeMember(sheetId: string, userId: string): boolean {
    return this.db.transaction(() => {
      this.q.clearSheetTags.run(sheetId, userId);
      const removed = this.q.removeMember.run(sheetId, userId).changes > 0;
      if (removed) this.q.addFormerMember.run(sheetId, userId);
      return removed;
    })();
  }

  /** Removes a sheet for everyone, with its content and versions. */
  deleteSheet(sheetId: string): void {
    this.live.trashed(sheetId);
    this.versions.forget(sheetId);
    this.docs.drop(sheetId);
    this.db.prepare('DELETE FROM sheets WHERE id = ?').run(sheetId);
  }
}

/** The "x-yuxo-device" header: URI-encoded compact JSON {platform, appVersion, deviceName}. */
export function deviceInfo(ctx: RequestContext): DeviceInfo | undefined {
  const raw = ctx.req.headers['x-yuxo-device'];
  if (typeof raw !== 'string' || raw.length > 2048) return undefined;
  try {
    const v = JSON.parse(decodeURIComponent(raw)) as Record<string, unknown>;
    const field = (k: string) => (typeof v[k] === 'string' ? (v[k] as string).slice(0, 200) : '');
    return { platform: field('platform'), appVersion: field('appVersion'), deviceName: field('deviceName') };
  } catch {
    return undefined;
  }
}
