import type { Db } from './db.ts';
import { HttpError, type RequestContext } from './http.ts';
import { sha256 } from './secrets.ts';
import { noLiveEvents, type LiveEvents } from './live.ts';
import { SheetDocs } from './sheet-docs.ts';
import { Versions } from './versions.ts';

export type Role = 'owner' | 'editor' | 'viewer';

export interface UserRow {
  id: string;
  email: string;
  name: string;
  username: string | null;
  avatar_color: string;
  avatar_key: string | null;
  sign_in_with: string;
  preference: string | null;
  lock_pin_hash: string | null;
  lock_pin_updated_at: number | null;
  created_at: number;
}

export interface SessionRow {
  id: string;
  user_id: string;
  platform: string;
  device_name: string;
  app_version: string;
  last_used_at: number;
}

export interface SheetRow {
  id: string;
  owner_id: string;
  created_at: number;
  edited_at: number;
  edited_by: string | null;
  deleted_at: number | null;
  title: string;
  currency: string | null;
  rates: string;
  preview: string;
  line_count: number;
  body: string;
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

/** Everything the routes share: the database, the sheet documents, the clock and the log. */
export class App {
  readonly docs: SheetDocs;
  readonly versions: Versions;
  /** The address clients reach this server at (set once listening), used in links and avatar URLs. */
  baseUrl = '';
  /** The live sockets, told of changes that end or alter a socket's access. */
  live: LiveEvents = noLiveEvents;

  constructor(
    readonly db: Db,
    readonly now: () => number,
    readonly log: (line: string) => void,
    readonly testMode: boolean,
  ) {
    this.versions = new Versions(db, now);
    this.docs = new SheetDocs(db, now, (sheetId, origin) => this.versions.noteEdit(sheetId, origin.userId));
    this.versions.contentOf = (sheetId) => this.docs.content(sheetId);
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
    return this.db.prepare<[string], UserRow>('SELECT * FROM users WHERE id = ?').get(id);
  }

  /** The caller behind the bearer token, or none. Marks the device as used. */
  caller(ctx: RequestContext): Caller | undefined {
    const header = ctx.req.headers.authorization;
    if (typeof header !== 'string') return undefined;
    const m = /^Bearer (\S+)$/.exec(header);
    if (!m) return undefined;
    const session = this.db
      .prepare<[string], SessionRow>(
        'SELECT id, user_id, platform, device_name, app_version, last_used_at FROM sessions WHERE token_hash = ?',
      )
      .get(sha256(m[1]!));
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
   * The sheet and the caller's role in it. Unknown sheets answer 404; sheets the caller is not a
   * member of answer 403; sheets in the Trash answer 410 unless `inTrash` allows them.
   */
  sheetFor(
    userId: string,
    sheetId: string,
    allowed: readonly Role[],
    opts: { inTrash?: boolean } = {},
  ): { sheet: SheetRow; role: Role } {
    const sheet = this.db.prepare<[string], SheetRow>('SELECT * FROM sheets WHERE id = ?').get(sheetId);
    if (!sheet) throw new HttpError(404, 'not_found', 'No such sheet');
    const member = this.db
      .prepare<[string, string], { role: Role }>('SELECT role FROM members WHERE sheet_id = ? AND user_id = ?')
      .get(sheetId, userId);
    if (!member) throw new HttpError(403, 'forbidden', 'Not a member of this sheet');
    if (sheet.deleted_at !== null && !opts.inTrash)
      throw new HttpError(410, 'sheet_trashed', 'The sheet is in the Trash');
    if (!allowed.includes(member.role)) throw new HttpError(403, 'forbidden', `Needs the role ${allowed.join(' or ')}`);
    return { sheet, role: member.role };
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
