import Database from 'better-sqlite3';
import { mkdirSync } from 'node:fs';
import { dirname } from 'node:path';

export type Db = Database.Database;

export type Role = 'owner' | 'editor' | 'viewer';

// The rows of the tables below, as the queries read them.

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

/** A session as the routes read it (without its token digest and push registration). */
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

export interface MemberRow {
  user_id: string;
  role: Role;
  joined_at: number;
  pinned_at: number | null;
  locked: number;
  opened_at: number | null;
}

export interface LinkRow {
  token: string;
  sheet_id: string;
  role: 'editor' | 'viewer';
  created_at: number;
}

export interface TagRow {
  id: string;
  name: string;
  position: number;
}

export interface CodeRow {
  code_hash: string;
  sent_at: number;
  expires_at: number;
  attempts: number;
}

export interface VersionRow {
  id: string;
  sheet_id: string;
  created_at: number;
  editors: string;
  lines_added: number;
  lines_removed: number;
  reason: string;
  restored_from: string | null;
  title: string;
  currency: string | null;
  rates: string;
  units: string | null;
  body: string;
}

// Each entry moves the schema one version forward; the database remembers how far it got
// in `user_version`, so an older data folder is brought up to date on start.
const migrations: string[] = [
  `
  CREATE TABLE users (
    id TEXT PRIMARY KEY,
    email TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    username TEXT,
    username_key TEXT UNIQUE,
    avatar_color TEXT NOT NULL,
    avatar_key TEXT,
    sign_in_with TEXT NOT NULL DEFAULT '[]',
    preference TEXT,
    lock_pin_hash TEXT,
    lock_pin_updated_at INTEGER,
    created_at INTEGER NOT NULL
  );
  CREATE TABLE avatars (
    key TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    content_type TEXT NOT NULL,
    bytes BLOB NOT NULL
  );
  CREATE TABLE sessions (
    id TEXT PRIMARY KEY,
    token_hash TEXT NOT NULL UNIQUE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at INTEGER NOT NULL,
    last_used_at INTEGER NOT NULL,
    platform TEXT NOT NULL DEFAULT '',
    device_name TEXT NOT NULL DEFAULT '',
    app_version TEXT NOT NULL DEFAULT '',
    push TEXT
  );
  CREATE INDEX sessions_user ON sessions(user_id);
  CREATE TABLE codes (
    purpose TEXT NOT NULL,
    subject TEXT NOT NULL,
    code_hash TEXT NOT NULL,
    sent_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (purpose, subject)
  );
  CREATE TABLE code_sends (
    purpose TEXT NOT NULL,
    subject TEXT NOT NULL,
    sent_at INTEGER NOT NULL
  );
  CREATE INDEX code_sends_subject ON code_sends(purpose, subject, sent_at);
  CREATE TABLE pin_tries (
    user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    wrong INTEGER NOT NULL,
    window_start INTEGER NOT NULL
  );
  CREATE TABLE sheets (
    id TEXT PRIMARY KEY,
    owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at INTEGER NOT NULL,
    edited_at INTEGER NOT NULL,
    edited_by TEXT,
    deleted_at INTEGER,
    title TEXT NOT NULL DEFAULT '',
    currency TEXT,
    rates TEXT NOT NULL DEFAULT '{}',
    preview TEXT NOT NULL DEFAULT '',
    line_count INTEGER NOT NULL DEFAULT 0,
    body TEXT NOT NULL DEFAULT ''
  );
  CREATE TABLE sheet_updates (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    sheet_id TEXT NOT NULL REFERENCES sheets(id) ON DELETE CASCADE,
    update_bytes BLOB NOT NULL
  );
  CREATE INDEX sheet_updates_sheet ON sheet_updates(sheet_id, seq);
  CREATE TABLE members (
    sheet_id TEXT NOT NULL REFERENCES sheets(id) ON DELETE CASCADE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    role TEXT NOT NULL CHECK (role IN ('owner', 'editor', 'viewer')),
    joined_at INTEGER NOT NULL,
    pinned_at INTEGER,
    locked INTEGER NOT NULL DEFAULT 0,
    opened_at INTEGER,
    PRIMARY KEY (sheet_id, user_id)
  );
  CREATE INDEX members_user ON members(user_id);
  CREATE TABLE tags (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL,
    position INTEGER NOT NULL,
    UNIQUE (user_id, name_key)
  );
  CREATE TABLE sheet_tags (
    sheet_id TEXT NOT NULL REFERENCES sheets(id) ON DELETE CASCADE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    tag_id TEXT NOT NULL REFERENCES tags(id) ON DELETE CASCADE,
    ord INTEGER NOT NULL,
    PRIMARY KEY (sheet_id, user_id, tag_id)
  );
  CREATE TABLE links (
    token TEXT PRIMARY KEY,
    sheet_id TEXT NOT NULL REFERENCES sheets(id) ON DELETE CASCADE,
    role TEXT NOT NULL CHECK (role IN ('editor', 'viewer')),
    created_at INTEGER NOT NULL
  );
  CREATE INDEX links_sheet ON links(sheet_id);
  CREATE TABLE versions (
    id TEXT PRIMARY KEY,
    sheet_id TEXT NOT NULL REFERENCES sheets(id) ON DELETE CASCADE,
    created_at INTEGER NOT NULL,
    editors TEXT NOT NULL,
    lines_added INTEGER NOT NULL,
    lines_removed INTEGER NOT NULL,
    reason TEXT NOT NULL,
    restored_from TEXT,
    title TEXT NOT NULL,
    currency TEXT,
    rates TEXT NOT NULL,
    units TEXT,
    body TEXT NOT NULL
  );
  CREATE INDEX versions_sheet ON versions(sheet_id, created_at);
  CREATE TABLE rates (
    code TEXT PRIMARY KEY,
    rate REAL NOT NULL
  );
  CREATE TABLE rates_info (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    base TEXT NOT NULL,
    fetched_at INTEGER NOT NULL,
    source TEXT NOT NULL
  );
  CREATE TABLE analytics_events (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    ts INTEGER NOT NULL,
    session_id TEXT,
    user_id TEXT,
    props TEXT NOT NULL,
    received_at INTEGER NOT NULL
  );
  `,
  // Updates carry who made them and when; the plain fields of a sheet are written on a debounce
  // and remember the last update they include; members who left or were removed are remembered.
  `
  ALTER TABLE sheet_updates ADD COLUMN edited_at INTEGER;
  ALTER TABLE sheet_updates ADD COLUMN edited_by TEXT;
  ALTER TABLE sheets ADD COLUMN summary_seq INTEGER NOT NULL DEFAULT 0;
  CREATE TABLE former_members (
    sheet_id TEXT NOT NULL REFERENCES sheets(id) ON DELETE CASCADE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    PRIMARY KEY (sheet_id, user_id)
  );
  `,
];

/** Opens (creating when missing) the server's database and brings its schema up to date. */
export function openDatabase(path: string): Db {
  if (path !== ':memory:') mkdirSync(dirname(path), { recursive: true });
  const db = new Database(path);
  db.pragma('foreign_keys = ON');
  if (path !== ':memory:') db.pragma('journal_mode = WAL');
  const current = db.pragma('user_version', { simple: true }) as number;
  for (let v = current; v < migrations.length; v++) {
    db.transaction(() => {
      db.exec(migrations[v]!);
      db.pragma(`user_version = ${v + 1}`);
    })();
  }
  return db;
}

/** The queries that more than one route (or the live socket) runs, prepared once. */
export function prepareQueries(db: Db) {
  return {
    userById: db.prepare<[string], UserRow>('SELECT * FROM users WHERE id = ?'),
    userByUsername: db.prepare<[string], { id: string }>('SELECT id FROM users WHERE username_key = ?'),
    sessionByToken: db.prepare<[string], SessionRow>(
      'SELECT id, user_id, platform, device_name, app_version, last_used_at FROM sessions WHERE token_hash = ?',
    ),
    sheetById: db.prepare<[string], SheetRow>('SELECT * FROM sheets WHERE id = ?'),
    sheetExists: db.prepare<[string], { id: string }>('SELECT id FROM sheets WHERE id = ?'),
    sheetState: db.prepare<[string], { id: string; deleted_at: number | null }>(
      'SELECT id, deleted_at FROM sheets WHERE id = ?',
    ),
    memberRole: db.prepare<[string, string], { role: Role }>(
      'SELECT role FROM members WHERE sheet_id = ? AND user_id = ?',
    ),
    setMemberRole: db.prepare<[Role, string, string]>('UPDATE members SET role = ? WHERE sheet_id = ? AND user_id = ?'),
    removeMember: db.prepare<[string, string]>('DELETE FROM members WHERE sheet_id = ? AND user_id = ?'),
    clearSheetTags: db.prepare<[string, string]>('DELETE FROM sheet_tags WHERE sheet_id = ? AND user_id = ?'),
    isFormerMember: db.prepare<[string, string], { user_id: string }>(
      'SELECT user_id FROM former_members WHERE sheet_id = ? AND user_id = ?',
    ),
    addFormerMember: db.prepare<[string, string]>(
      'INSERT OR IGNORE INTO former_members (sheet_id, user_id) VALUES (?, ?)',
    ),
    forgetFormerMember: db.prepare<[string, string]>('DELETE FROM former_members WHERE sheet_id = ? AND user_id = ?'),
    tagsOf: db.prepare<[string], TagRow>(
      'SELECT id, name, position FROM tags WHERE user_id = ? ORDER BY position, rowid',
    ),
    clearAvatar: db.prepare<[string]>('DELETE FROM avatars WHERE user_id = ?'),
    clearPinTries: db.prepare<[string]>('DELETE FROM pin_tries WHERE user_id = ?'),
  };
}

export type Queries = ReturnType<typeof prepareQueries>;
