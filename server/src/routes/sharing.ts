import type { App } from '../app.ts';
import type { LinkRow, Role, SheetRow } from '../db.ts';
import { HttpError, noContent, type Router } from '../http.ts';
import { randomToken } from '../secrets.ts';
import { membersOf } from './sheets.ts';

const rank: Record<Role, number> = { viewer: 0, editor: 1, owner: 2 };

function linkRole(v: unknown): 'editor' | 'viewer' {
  if (v !== 'editor' && v !== 'viewer') throw new HttpError(400, 'invalid_role', 'A role is editor or viewer');
  return v;
}

export function sharingRoutes(router: Router, app: App): void {
  const linkJson = (l: LinkRow) => ({ token: l.token, role: l.role, url: `${app.baseUrl}/s/${l.token}` });

  router.add('GET', '/sheets/:id/members', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const { sheet } = app.sheetFor(user.id, ctx.params.id!, ['owner', 'editor', 'viewer']);
    return membersOf(app, sheet.id);
  });

  router.add('PATCH', '/sheets/:id/members/:userId', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const { sheet } = app.sheetFor(user.id, ctx.params.id!, ['owner']);
    const role = linkRole(ctx.json().role);
    const target = ctx.params.userId!;
    if (target === sheet.owner_id) throw new HttpError(409, 'cannot_change_owner', 'The owner keeps the role owner');
    const changed = app.q.setMemberRole.run(role, sheet.id, target);
    if (changed.changes === 0) throw new HttpError(404, 'not_found', 'No such member');
    app.live.roleChanged(sheet.id, target, role);
    return noContent;
  });

  router.add('DELETE', '/sheets/:id/members/:userId', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const { sheet } = app.sheetFor(user.id, ctx.params.id!, ['owner']);
    const target = ctx.params.userId!;
    if (target === sheet.owner_id) throw new HttpError(409, 'cannot_change_owner', 'The owner cannot be removed');
    if (!app.removeMember(sheet.id, target)) throw new HttpError(404, 'not_found', 'No such member');
    app.live.removed(sheet.id, target);
    return noContent;
  });

  router.add('GET', '/sheets/:id/links', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const { sheet } = app.sheetFor(user.id, ctx.params.id!, ['owner', 'editor']);
    return app.db
      .prepare<[string], LinkRow>('SELECT * FROM links WHERE sheet_id = ? ORDER BY created_at, token')
      .all(sheet.id)
      .map(linkJson);
  });

  // One link per role: asking again for a role that has a link gives that link.
  router.add('POST', '/sheets/:id/links', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const { sheet } = app.sheetFor(user.id, ctx.params.id!, ['owner', 'editor']);
    const role = linkRole(ctx.json().role);
    const found = app.db
      .prepare<[string, string], LinkRow>('SELECT * FROM links WHERE sheet_id = ? AND role = ?')
      .get(sheet.id, role);
    if (found) return linkJson(found);
    const row: LinkRow = { token: randomToken(12), sheet_id: sheet.id, role, created_at: app.now() };
    app.db
      .prepare('INSERT INTO links (token, sheet_id, role, created_at) VALUES (@token, @sheet_id, @role, @created_at)')
      .run(row);
    return linkJson(row);
  });

  router.add('DELETE', '/sheets/:id/links/:token', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const { sheet } = app.sheetFor(user.id, ctx.params.id!, ['owner']);
    const gone = app.db.prepare('DELETE FROM links WHERE sheet_id = ? AND token = ?').run(sheet.id, ctx.params.token!);
    if (gone.changes === 0) throw new HttpError(404, 'link_not_found');
    return noContent;
  });

  const liveLink = (code: string): { link: LinkRow; sheet: SheetRow } => {
    const link = app.db.prepare<[string], LinkRow>('SELECT * FROM links WHERE token = ?').get(code);
    const sheet = link && app.q.sheetById.get(link.sheet_id);
    if (!link || !sheet || sheet.deleted_at !== null) throw new HttpError(404, 'link_not_found');
    return { link, sheet };
  };

  router.add('GET', '/links/:code', (ctx) => {
    app.requireCaller(ctx);
    const { sheet } = liveLink(ctx.params.code!);
    const ownerRow = app.userById(sheet.owner_id);
    const count = app.db
      .prepare<[string], { n: number }>('SELECT COUNT(*) AS n FROM members WHERE sheet_id = ?')
      .get(sheet.id)!;
    return {
      title: sheet.title,
      createdAt: sheet.created_at,
      owner: { name: ownerRow?.name ?? '' },
      memberCount: count.n,
    };
  });

  router.add('POST', '/links/:code/join', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const { link, sheet } = liveLink(ctx.params.code!);
    const member = app.q.memberRole.get(sheet.id, user.id);
    if (!member) {
      app.db.transaction(() => {
        app.db
          .prepare('INSERT INTO members (sheet_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)')
          .run(sheet.id, user.id, link.role, app.now());
        app.q.forgetFormerMember.run(sheet.id, user.id);
      })();
    } else if (rank[link.role] > rank[member.role]) {
      // A link never lowers a role the member already has.
      app.q.setMemberRole.run(link.role, sheet.id, user.id);
      app.live.roleChanged(sheet.id, user.id, link.role);
    }
    return { sheetId: sheet.id };
  });
}
