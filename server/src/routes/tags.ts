import type { App } from '../app.ts';
import type { TagRow } from '../db.ts';
import { HttpError, noContent, stringList, text, type Router } from '../http.ts';
import { randomId } from '../secrets.ts';

const nameLimit = 50;

function tagName(raw: string): { name: string; key: string } {
  const name = raw.trim().replace(/^#/, '');
  if (name === '' || name.length > nameLimit)
    throw new HttpError(400, 'invalid_tag', 'A tag name has 1 to 50 characters');
  return { name, key: name.toLowerCase() };
}

export function tagRoutes(router: Router, app: App): void {
  const tagJson = (t: TagRow) => ({ id: t.id, name: t.name, position: t.position });
  const taken = (userId: string, key: string, except?: string) => {
    const row = app.db
      .prepare<[string, string], { id: string }>('SELECT id FROM tags WHERE user_id = ? AND name_key = ?')
      .get(userId, key);
    return row !== undefined && row.id !== except;
  };

  router.add('GET', '/tags', (ctx) => {
    const { user } = app.requireCaller(ctx);
    return app.q.tagsOf.all(user.id).map(tagJson);
  });

  router.add('POST', '/tags', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const { name, key } = tagName(text(ctx.json(), 'name', 'invalid_tag'));
    if (taken(user.id, key)) throw new HttpError(409, 'tag_exists');
    const next = app.db
      .prepare<[string], { p: number | null }>('SELECT MAX(position) AS p FROM tags WHERE user_id = ?')
      .get(user.id)!;
    const tag: TagRow = { id: randomId(), name, position: (next.p ?? -1) + 1 };
    app.db
      .prepare('INSERT INTO tags (id, user_id, name, name_key, position) VALUES (?, ?, ?, ?, ?)')
      .run(tag.id, user.id, name, key, tag.position);
    return tagJson(tag);
  });

  router.add('PUT', '/tags/order', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const ids = stringList(ctx.json(), 'ids', 1000);
    const mine = new Set(
      app.db
        .prepare<[string], { id: string }>('SELECT id FROM tags WHERE user_id = ?')
        .all(user.id)
        .map((t) => t.id),
    );
    if (ids.some((id) => !mine.has(id)) || new Set(ids).size !== ids.length)
      throw new HttpError(400, 'unknown_tag', 'Give each of your tags once');
    app.db.transaction(() => {
      const set = app.db.prepare('UPDATE tags SET position = ? WHERE id = ?');
      ids.forEach((id, i) => set.run(i, id));
      // Tags the list left out keep their order after the ones it names.
      let p = ids.length;
      for (const t of app.q.tagsOf.all(user.id)) {
        if (!ids.includes(t.id)) set.run(p++, t.id);
      }
    })();
    return noContent;
  });

  router.add('PATCH', '/tags/:id', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const id = ctx.params.id!;
    const { name, key } = tagName(text(ctx.json(), 'name', 'invalid_tag'));
    const row = app.db
      .prepare<[string, string], TagRow>('SELECT id, name, position FROM tags WHERE id = ? AND user_id = ?')
      .get(id, user.id);
    if (!row) throw new HttpError(404, 'not_found', 'No such tag');
    if (taken(user.id, key, id)) throw new HttpError(409, 'tag_exists');
    app.db.prepare('UPDATE tags SET name = ?, name_key = ? WHERE id = ?').run(name, key, id);
    return noContent;
  });

  router.add('DELETE', '/tags/:id', (ctx) => {
    const { user } = app.requireCaller(ctx);
    const gone = app.db.prepare('DELETE FROM tags WHERE id = ? AND user_id = ?').run(ctx.params.id!, user.id);
    if (gone.changes === 0) throw new HttpError(404, 'not_found', 'No such tag');
    return noContent;
  });
}
