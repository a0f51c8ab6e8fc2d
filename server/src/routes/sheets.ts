import type { App } from '../app.ts';
import type { MemberRow, Role, SheetRow } from '../db.ts';
import { HttpError, noContent, stringList, type Router } from '../http.ts';
import type { SheetContent } from '../sheet-docs.ts';

const idPattern = /^[A-Za-z0-9_-]{1,64}$/;
const codePattern = /^[A-Z]{3}$/;
const titleLimit = 200;
export const trashKeepMs = 30 * 24 * 3_600_000;
const searchLimit = 50;
const snippetChars = 120;
const all: Role[] = ['owner', 'editor', 'viewer'];
const owner: Role[] = ['owner'];

export function checkSheetId(id: unknown): string {
  if (typeof id !== 'string' || !idPattern.test(id))
    throw new HttpError(400, 'invalid_id', 'A sheet id is 1 to 64 letters, digits, _ or -');
  return id;
}

export function membersOf(app: App, sheetId: string) {
  const rows = app.db
    .prepare<[string], { user_id: string; role: Role; joined_at: number }>(
      "SELECT user_id, role, joined_at FROM members WHERE sheet_id = ? ORDER BY role <> 'owner', joined_at, user_id",
    )
    .all(sheetId);
  return rows.map((m) => {
    const u = app.userJson(app.userById(m.user_id)!);
    return {
      userId: m.user_id,
      name: u.name,
      username: u.username,
      avatarUrl: u.avatarUrl,
      avatarColor: u.avatarColor,
      role: m.role,
      joinedAt: m.joined_at,
    };
  });
}

function tagIdsOf(app: App, sheetId: string, userId: string): string[] {
  return app.db
    .prepare<[string, string], { tag_id: string }>(
      'SELECT tag_id FROM sheet_tags WHERE sheet_id = ? AND user_id = ? ORDER BY ord',
    )
    .all(sheetId, userId)
    .map((r) => r.tag_id);
}

/** One sheet as the caller's list shows it. */
export function listItem(app: App, sheet: SheetRow, userId: string) {
  const me = app.db
    .prepare<[string, string], MemberRow>('SELECT * FROM members WHERE sheet_id = ? AND user_id = ?')
    .get(sheet.id, userId)!;
  return {
    id: sheet.id,
    title: sheet.title,
    currency: sheet.currency,
    rates: JSON.parse(sheet.rates) as Record<string, number>,
    preview: sheet.preview,
    lineCount: sheet.line_count,
    role: me.role,
    ownerId: sheet.owner_id,
    createdAt: sheet.created_at,
    editedAt: sheet.edited_at,
    editedBy: sheet.edited_by,
    pinnedAt: me.pinned_at,
    locked: me.locked === 1,
    openedAt: me.opened_at,
    tagIds: tagIdsOf(app, sheet.id, userId),
    members: membersOf(app, sheet.id),
  };
}

/** Inserts a sheet owned by the user, with its first content. */
export function insertSheet(
  app: App,
  id: string,
  ownerId: string,
  createdAt: number,
  content: Partial<SheetContent>,
): void {
  app.db.transaction(() => {
    app.db
      .prepare('INSERT INTO sheets (id, owner_id, created_at, edited_at, edited_by) VALUES (?, ?, ?, ?, ?)')
      .run(id, ownerId, createdAt, createdAt, ownerId);
    app.db
      .prepare("INSERT INTO members (sheet_id, user_id, role, joined_at, opened_at) VALUES (?, ?, 'owner', ?, ?)")
      .run(id, ownerId, createdAt, createdAt);
    app.docs.init(id, content, { userId: ownerId });
    // The first content is part of making the sheet, not a later edit.
    app.db.prepare('UPDATE sheets SET edited_at = ? WHERE id = ?').run(createdAt, id);
  })();
}

/** Removes sheets that have stayed in the Trash past their keeping time. */
export function purgeTrash(app: App): void {
  const due = app.db
    .prepare<[number], { id: string }>('SELECT id FROM sheets WHERE deleted_at IS NOT NULL AND deleted_at <= ?')
    .all(app.now() - trashKeepMs);
  for (const s of due) app.deleteSheet(s.id);
}

export function sheetRoutes(router: Router, app: App): void {
  router.add('GET', '/sheets', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const sheets = app.db
      .prepare<[string], SheetRow>(
        'SELECT s.* FROM sheets s JOIN members m ON m.sheet_id = s.id WHERE m.user_id = ? AND s.deleted_at IS NULL ORDER BY s.edited_at DESC, s.id',
      )
      .all(user.id);
    return { sheets: sheets.map((s) => listItem(app, s, user.id)) };
  });

  router.add('POST', '/sheets', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const body = ctx.json();
    const id = checkSheetId(body.id);
    const title = body.title;
    if (title !== undefined && (typeof title !== 'string' || title.length > titleLimit))
      throw new HttpError(400, 'invalid_title', 'A title has at most 200 characters');
    const currency = body.currency;
    if (currency !== undefined && currency !== null && (typeof currency !== 'string' || !codePattern.test(currency))) {
      throw new HttpError(400, 'invalid_currency', 'A currency is a three-letter code');
    }
    const age = body.age;
    if (age !== undefined && (typeof age !== 'number' || !Number.isFinite(age) || age < 0))
      throw new HttpError(400, 'invalid_age');
    const existing = app.q.sheetById.get(id);
    if (existing) {
      // A sheet sent again after a lost answer is the same sheet, not a conflict.
      if (existing.owner_id === user.id) return listItem(app, existing, user.id);
      throw new HttpError(409, 'sheet_exists', 'A sheet with this id exists');
    }
    const now = app.now();
    const createdAt = age === undefined ? now : Math.max(0, now - Math.round(age as number));
    const content: Partial<SheetContent> = {};
    if (typeof title === 'string' && title !== '') content.title = title;
    if (typeof currency === 'string') content.currency = currency;
    insertSheet(app, id, user.id, createdAt, content);
    const sheet = app.q.sheetById.get(id)!;
    return listItem(app, sheet, user.id);
  });

  router.add('GET', '/sheets/:id', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const { sheet } = app.sheetFor(user.id, ctx.params.id!, all);
    return listItem(app, sheet, user.id);
  });

  router.add('PATCH', '/sheets/:id/me', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const { sheet } = app.sheetFor(user.id, ctx.params.id!, all);
    const body = ctx.json();
    const sets: string[] = [];
    const values: Record<string, unknown> = { sheetId: sheet.id, userId: user.id, now: app.now() };
    if ('pinned' in body) {
      if (typeof body.pinned !== 'boolean') throw new HttpError(400, 'invalid_request', 'pinned is true or false');
      sets.push(body.pinned ? 'pinned_at = COALESCE(pinned_at, @now)' : 'pinned_at = NULL');
    }
    if ('locked' in body) {
      if (typeof body.locked !== 'boolean') throw new HttpError(400, 'invalid_request', 'locked is true or false');
      sets.push(`locked = ${body.locked ? 1 : 0}`);
    }
    if ('opened' in body) {
      if (body.opened !== true) throw new HttpError(400, 'invalid_request', 'opened can only be true');
      sets.push('opened_at = @now');
    }
    if (sets.length === 0) throw new HttpError(400, 'invalid_request', 'Give pinned, locked or opened');
    app.db.prepare(`UPDATE members SET ${sets.join(', ')} WHERE sheet_id = @sheetId AND user_id = @userId`).run(values);
    return noContent;
  });

  router.add('PUT', '/sheets/:id/tags', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const { sheet } = app.sheetFor(user.id, ctx.params.id!, all);
    const ids = [...new Set(stringList(ctx.json(), 'tagIds', 200))];
    const mine = app.db.prepare<[string, string], { id: string }>('SELECT id FROM tags WHERE id = ? AND user_id = ?');
    for (const id of ids) if (!mine.get(id, user.id)) throw new HttpError(400, 'unknown_tag', 'No such tag');
    app.db.transaction(() => {
      app.q.clearSheetTags.run(sheet.id, user.id);
      const add = app.db.prepare('INSERT INTO sheet_tags (sheet_id, user_id, tag_id, ord) VALUES (?, ?, ?, ?)');
      ids.forEach((id, i) => add.run(sheet.id, user.id, id, i));
    })();
    return noContent;
  });

  router.add('DELETE', '/sheets/:id/me', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const { sheet, role } = app.sheetFor(user.id, ctx.params.id!, all, { inTrash: true });
    if (role === 'owner') throw new HttpError(409, 'owner_cannot_leave');
    app.removeMember(sheet.id, user.id);
    app.live.removed(sheet.id, user.id);
    return noContent;
  });

  router.add('POST', '/sheets/:id/trash', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const { sheet } = app.sheetFor(user.id, ctx.params.id!, owner, { inTrash: true });
    if (sheet.deleted_at === null)
      app.db.prepare('UPDATE sheets SET deleted_at = ? WHERE id = ?').run(app.now(), sheet.id);
    app.live.trashed(sheet.id);
    return noContent;
  });

  router.add('POST', '/sheets/:id/restore', (ctx) => {
    const { user } = app.requireCaller(ctx);
    purgeTrash(app);
    // A sheet that is gone and one the caller never had answer alike.
    let sheet: SheetRow;
    try {
      sheet = app.sheetFor(user.id, ctx.params.id!, owner, { inTrash: true }).sheet;
    } catch (err) {
      if (err instanceof HttpError && err.status === 404) throw new HttpError(409, 'not_in_trash');
      throw err;
    }
    if (sheet.deleted_at === null) throw new HttpError(409, 'not_in_trash');
    app.db.prepare('UPDATE sheets SET deleted_at = NULL WHERE id = ?').run(sheet.id);
    return noContent;
  });

  router.add('DELETE', '/sheets/:id', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const { sheet } = app.sheetFor(user.id, ctx.params.id!, owner, { inTrash: true });
    app.deleteSheet(sheet.id);
    return noContent;
  });

  router.add('GET', '/trash', (ctx) => {
    const { user } = app.requireCaller(ctx);
    purgeTrash(app);
    const rows = app.db
      .prepare<[string], SheetRow>(
        'SELECT * FROM sheets WHERE owner_id = ? AND deleted_at IS NOT NULL ORDER BY deleted_at DESC, id',
      )
      .all(user.id);
    return {
      sheets: rows.map((s) => ({
        id: s.id,
        title: s.title,
        createdAt: s.created_at,
        tagIds: tagIdsOf(app, s.id, user.id),
        deletedAt: s.deleted_at,
        purgeAt: s.deleted_at! + trashKeepMs,
      })),
    };
  });

  router.add('DELETE', '/trash', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const rows = app.db
      .prepare<[string], { id: string }>('SELECT id FROM sheets WHERE owner_id = ? AND deleted_at IS NOT NULL')
      .all(user.id);
    app.db.transaction(() => {
      for (const s of rows) app.deleteSheet(s.id);
    })();
    return noContent;
  });

  router.add('GET', '/search', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const q = (ctx.query.get('q') ?? '').trim().toLowerCase();
    if (q === '') return { results: [] };
    // Sheets the user keeps locked are left out: their text shows only after unlocking.
    const sheets = app.db
      .prepare<[string], SheetRow>(
        'SELECT s.* FROM sheets s JOIN members m ON m.sheet_id = s.id WHERE m.user_id = ? AND s.deleted_at IS NULL AND m.locked = 0 ORDER BY s.edited_at DESC, s.id',
      )
      .all(user.id);
    const results: { sheetId: string; line: number | null; snippet: string; title: string }[] = [];
    for (const s of sheets) {
      if (results.length >= searchLimit) break;
      if (s.title.toLowerCase().includes(q))
        results.push({ sheetId: s.id, line: null, snippet: s.title, title: s.title });
      if (!s.body.toLowerCase().includes(q)) continue;
      const lines = s.body.split('\n');
      for (let i = 0; i < lines.length && results.length < searchLimit; i++) {
        const at = lines[i]!.toLowerCase().indexOf(q);
        if (at >= 0)
          results.push({ sheetId: s.id, line: i + 1, snippet: snippet(lines[i]!, at, q.length), title: s.title });
      }
    }
    return { results };
  });
}

/** The line around a match, cut to a readable length with an ellipsis where cut. */
function snippet(line: string, at: number, length: number): string {
  const trimmed = line.trim();
  if (trimmed.length <= snippetChars) return trimmed;
  const lead = line.length - line.trimStart().length;
  const start = Math.max(0, Math.min(at - lead - 30, trimmed.length - snippetChars));
  const cut = trimmed.slice(start, start + Math.max(snippetChars, length));
  return (start > 0 ? '…' : '') + cut + (start + cut.length < trimmed.length ? '…' : '');
}
