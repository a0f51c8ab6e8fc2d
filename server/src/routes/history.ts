import type { App } from '../app.ts';
import { HttpError, noContent, type Router } from '../http.ts';
import type { SheetContent } from '../sheet-docs.ts';
import type { VersionRow } from '../db.ts';
import { checkSheetId, insertSheet } from './sheets.ts';

function versionContent(v: VersionRow): SheetContent {
  return {
    title: v.title,
    body: v.body,
    currency: v.currency,
    rates: JSON.parse(v.rates) as Record<string, number>,
    units: v.units,
  };
}

/** Makes a version the sheet's content for everyone, recorded as a version of its own. */
export function restoreVersion(app: App, sheetId: string, v: VersionRow, userId: string): void {
  // Edits not yet saved as a version are saved first, so the restore can itself be undone.
  app.versions.checkpoint(sheetId);
  app.docs.write(sheetId, versionContent(v), { userId });
  app.versions.forget(sheetId);
  app.versions.record(sheetId, app.docs.content(sheetId), [userId], 'restore', v.id);
}

export function historyRoutes(router: Router, app: App): void {
  const versionOf = (sheetId: string, versionId: string): VersionRow => {
    const v = app.db
      .prepare<[string, string], VersionRow>('SELECT * FROM versions WHERE id = ? AND sheet_id = ?')
      .get(versionId, sheetId);
    if (!v) throw new HttpError(404, 'not_found', 'No such version');
    return v;
  };

  router.add('GET', '/sheets/:id/versions', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const { sheet } = app.sheetFor(user.id, ctx.params.id!, ['owner', 'editor', 'viewer']);
    const rows = app.db
      .prepare<[string], VersionRow>('SELECT * FROM versions WHERE sheet_id = ? ORDER BY created_at DESC, rowid DESC')
      .all(sheet.id);
    return {
      versions: rows.map((v) => ({
        id: v.id,
        createdAt: v.created_at,
        editors: JSON.parse(v.editors) as string[],
        linesAdded: v.lines_added,
        linesRemoved: v.lines_removed,
        reason: v.reason,
        restoredFrom: v.restored_from,
      })),
    };
  });

  router.add('GET', '/sheets/:id/versions/:versionId/text', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const { sheet } = app.sheetFor(user.id, ctx.params.id!, ['owner', 'editor', 'viewer']);
    const v = versionOf(sheet.id, ctx.params.versionId!);
    const c = versionContent(v);
    return { title: c.title, currency: c.currency, rates: c.rates, body: c.body };
  });

  router.add('POST', '/sheets/:id/versions/:versionId/restore', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const { sheet } = app.sheetFor(user.id, ctx.params.id!, ['owner', 'editor']);
    restoreVersion(app, sheet.id, versionOf(sheet.id, ctx.params.versionId!), user.id);
    return noContent;
  });

  router.add('POST', '/sheets/:id/versions/:versionId/copy', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const { sheet } = app.sheetFor(user.id, ctx.params.id!, ['owner', 'editor', 'viewer']);
    const v = versionOf(sheet.id, ctx.params.versionId!);
    const newId = checkSheetId(ctx.json().id);
    if (app.q.sheetExists.get(newId)) {
      throw new HttpError(409, 'sheet_exists', 'A sheet with this id exists');
    }
    insertSheet(app, newId, user.id, app.now(), versionContent(v));
    return noContent;
  });
}
