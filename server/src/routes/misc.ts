import type { App } from '../app.ts';
import { HttpError, type Router } from '../http.ts';
import { currentRates } from '../rates.ts';

const batchLimit = 100;

export function miscRoutes(router: Router, app: App): void {
  router.add('GET', '/rates', () => currentRates(app.db));

  // Product events in batches; an event sent twice (a retried batch) is kept once.
  router.add('POST', '/i', (ctx) => {
    const body = ctx.json();
    const events = body.events;
    if (!Array.isArray(events)) throw new HttpError(400, 'invalid_events', 'events must be a list');
    if (events.length > batchLimit) throw new HttpError(400, 'invalid_events', 'At most 100 events per batch');
    const clean = events.map((e: unknown) => {
      const ev = e as Record<string, unknown>;
      if (
        !ev ||
        typeof ev !== 'object' ||
        typeof ev.id !== 'string' ||
        ev.id.length > 64 ||
        typeof ev.name !== 'string' ||
        ev.name.length > 64 ||
        typeof ev.ts !== 'number' ||
        !Number.isFinite(ev.ts)
      ) {
        throw new HttpError(400, 'invalid_events', 'Each event has an id, a name and a time');
      }
      const props = ev.props && typeof ev.props === 'object' ? JSON.stringify(ev.props).slice(0, 4096) : '{}';
      return {
        id: ev.id,
        name: ev.name,
        ts: ev.ts,
        sessionId: typeof ev.sessionId === 'string' ? ev.sessionId.slice(0, 64) : null,
        props,
      };
    });
    const userId = app.caller(ctx)?.user.id ?? null;
    const add = app.db.prepare(
      'INSERT OR IGNORE INTO analytics_events (id, name, ts, session_id, user_id, props, received_at) VALUES (@id, @name, @ts, @sessionId, @userId, @props, @now)',
    );
    const now = app.now();
    let accepted = 0;
    app.db.transaction(() => {
      for (const e of clean) accepted += add.run({ ...e, userId, now }).changes;
    })();
    return { accepted };
  });
}
