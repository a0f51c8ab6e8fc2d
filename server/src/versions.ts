import type { Db, Queries } from './db.ts';
import { randomId } from './secrets.ts';
import type { SheetContent } from './sheet-docs.ts';

/** Edits closer together than this end up in one version. */
export const versionQuietMs = 60_000;
/** A long editing spell still gets a version at least this often. */
export const versionMaxSpanMs = 10 * 60_000;

interface Pending {
  since: number;
  editors: string[];
  timer: ReturnType<typeof setTimeout>;
}

/** Counts lines added and removed between two texts, as a multiset of lines (a changed line is one of each). */
export function lineChanges(before: string, after: string): { added: number; removed: number } {
  const count = new Map<string, number>();
  const lines = (t: string) => (t === '' ? [] : t.split('\n'));
  for (const l of lines(before)) count.set(l, (count.get(l) ?? 0) + 1);
  let added = 0;
  for (const l of lines(after)) {
    const c = count.get(l) ?? 0;
    if (c > 0) count.set(l, c - 1);
    else added++;
  }
  let removed = 0;
  for (const c of count.values()) removed += c;
  return { added, removed };
}

/**
 * The version history: edits are gathered per sheet and saved as one version once the sheet has
 * been quiet for a minute (or after ten minutes of steady editing), with the text at that moment.
 */
export class Versions {
  private pending = new Map<string, Pending>();

  constructor(
    private readonly db: Db,
    private readonly q: Queries,
    private readonly now: () => number,
    /** Reads a sheet's current content. */
    private readonly contentOf: (sheetId: string) => SheetContent,
  ) {}

  /** Notes a change of a sheet by a user (none for changes of the server's own). */
  noteEdit(sheetId: string, userId: string | null): void {
    const now = this.now();
    let p = this.pending.get(sheetId);
    if (p) clearTimeout(p.timer);
    else {
      p = { since: now, editors: [], timer: undefined as unknown as ReturnType<typeof setTimeout> };
      this.pending.set(sheetId, p);
    }
    if (userId && !p.editors.includes(userId)) p.editors.push(userId);
    if (now - p.since >= versionMaxSpanMs) {
      this.checkpoint(sheetId);
      return;
    }
    p.timer = setTimeout(() => this.checkpoint(sheetId), versionQuietMs);
    p.timer.unref?.();
  }

  /** Saves the gathered edits of a sheet as a version now, when there are any: the version's id, or null. */
  checkpoint(sheetId: string): string | null {
    const p = this.pending.get(sheetId);
    if (!p) return null;
    clearTimeout(p.timer);
    this.pending.delete(sheetId);
    if (!this.q.sheetExists.get(sheetId)) return null;
    return this.record(sheetId, this.contentOf(sheetId), p.editors, 'edit', null);
  }

  record(
    sheetId: string,
    content: SheetContent,
    editors: string[],
    reason: string,
    restoredFrom: string | null,
  ): string {
    const last = this.db
      .prepare<[string], { body: string }>(
        'SELECT body FROM versions WHERE sheet_id = ? ORDER BY created_at DESC, rowid DESC LIMIT 1',
      )
      .get(sheetId);
    const changes = lineChanges(last?.body ?? '', content.body);
    const id = randomId();
    this.db
      .prepare(
        `INSERT INTO versions (id, sheet_id, created_at, editors, lines_added, lines_removed, reason, restored_from, title, currency, rates, units, body)
         VALUES (@id, @sheetId, @createdAt, @editors, @added, @removed, @reason, @restoredFrom, @title, @currency, @rates, @units, @body)`,
      )
      .run({
        id,
        sheetId,
        createdAt: this.now(),
        editors: JSON.stringify(editors),
        added: changes.added,
        removed: changes.removed,
        reason,
        restoredFrom,
        title: content.title,
        currency: content.currency,
        rates: JSON.stringify(content.rates),
        units: content.units,
        body: content.body,
      });
    return id;
  }

  /** Drops gathered edits of a sheet that is going away. */
  forget(sheetId: string): void {
    const p = this.pending.get(sheetId);
    if (p) clearTimeout(p.timer);
    this.pending.delete(sheetId);
  }

  /** Saves every gathered edit (at shutdown). */
  close(): void {
    for (const id of [...this.pending.keys()]) this.checkpoint(id);
  }
}
