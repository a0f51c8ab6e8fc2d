import * as Y from 'yjs';
import type { Db } from './db.ts';

/** What a sheet's document says, in plain values. */
export interface SheetContent {
  title: string;
  body: string;
  currency: string | null;
  rates: Record<string, number>;
  /** "metric", "imperial" or the per-kind record as stored (compact JSON text), or null. */
  units: string | null;
}

/** Who caused a change; carried as the transaction origin. */
export interface EditOrigin {
  userId: string | null;
  /** Set by the live socket for updates that a socket sent, so it is not echoed back to it. */
  peer?: unknown;
}

export type UpdateListener = (update: Uint8Array, origin: EditOrigin) => void;

const titleLimit = 200;
const codePattern = /^[A-Z]{3}$/;
const pairPattern = /^[A-Z]{3}\/[A-Z]{3}$/;
const unitKinds = ['distance', 'length', 'weight', 'volume', 'temperature'] as const;
/** Stored updates per sheet before they are merged into one row. */
const compactAfter = 200;
const previewLines = 3;
const previewChars = 240;

/** The shared roots of a sheet document, created in this order in every copy. */
export function newSheetDoc(): Y.Doc {
  const doc = new Y.Doc();
  doc.getText('body');
  doc.getMap('meta');
  doc.getMap('rates');
  return doc;
}

export function readContent(doc: Y.Doc): SheetContent {
  const meta = doc.getMap('meta');
  const title = meta.get('title');
  const currency = meta.get('currency');
  const rates: Record<string, number> = {};
  doc.getMap('rates').forEach((value, key) => {
    if (pairPattern.test(key) && typeof value === 'number' && Number.isFinite(value) && value > 0) rates[key] = value;
  });
  return {
    title: typeof title === 'string' ? title.slice(0, titleLimit) : '',
    body: doc.getText('body').toString(),
    currency: typeof currency === 'string' && codePattern.test(currency) ? currency : null,
    rates,
    units: readUnits(meta.get('units')),
  };
}

function readUnits(value: unknown): string | null {
  if (value === 'metric' || value === 'imperial') return value;
  if (typeof value !== 'string') return null;
  try {
    const record = JSON.parse(value) as Record<string, unknown>;
    if (record === null || typeof record !== 'object') return null;
    for (const kind of unitKinds) if (record[kind] !== 'metric' && record[kind] !== 'imperial') return null;
    return JSON.stringify(Object.fromEntries(unitKinds.map((k) => [k, record[k]])));
  } catch {
    return null;
  }
}

/** Writes content into a document, touching only what differs, in one transaction. */
export function writeContent(doc: Y.Doc, content: Partial<SheetContent>, origin: EditOrigin): void {
  doc.transact(() => {
    const meta = doc.getMap('meta');
    if (content.title !== undefined) {
      const title = content.title.slice(0, titleLimit);
      if (meta.get('title') !== title) meta.set('title', title);
    }
    if (content.currency !== undefined) {
      if (content.currency === null) {
        if (meta.has('currency')) meta.delete('currency');
      } else if (meta.get('currency') !== content.currency) meta.set('currency', content.currency);
    }
    if (content.units !== undefined) {
      if (content.units === null) {
        if (meta.has('units')) meta.delete('units');
      } else if (meta.get('units') !== content.units) meta.set('units', content.units);
    }
    if (content.body !== undefined) {
      const body = doc.getText('body');
      const now = body.toString();
      if (now !== content.body) {
        // Replace only the changed middle, so concurrent edits elsewhere survive the merge.
        let start = 0;
        while (start < now.length && start < content.body.length && now[start] === content.body[start]) start++;
        let endNow = now.length;
        let endNew = content.body.length;
        while (endNow > start && endNew > start && now[endNow - 1] === content.body[endNew - 1]) {
          endNow--;
          endNew--;
        }
        if (endNow > start) body.delete(start, endNow - start);
        if (endNew > start) body.insert(start, content.body.slice(start, endNew));
      }
    }
    if (content.rates !== undefined) {
      const rates = doc.getMap('rates');
      for (const key of [...rates.keys()]) if (!(key in content.rates)) rates.delete(key);
      for (const [key, value] of Object.entries(content.rates)) if (rates.get(key) !== value) rates.set(key, value);
    }
  }, origin);
}

export function preview(body: string): { preview: string; lineCount: number } {
  const lines = body === '' ? [] : body.split('\n');
  const shown = lines
    .filter((l) => l.trim() !== '')
    .slice(0, previewLines)
    .join('\n');
  return { preview: shown.length > previewChars ? shown.slice(0, previewChars) : shown, lineCount: lines.length };
}

interface Loaded {
  doc: Y.Doc;
  stored: number;
  listeners: Set<UpdateListener>;
}

/**
 * Keeps every sheet's content as a Yjs document. Each change is appended to the sheet's
 * stored updates (Yjs update encoding v1) and, past a count, the rows are merged into one;
 * the plain fields that lists and search read are refreshed after each change.
 */
export class SheetDocs {
  private loaded = new Map<string, Loaded>();
  private readonly stmts;

  constructor(
    private readonly db: Db,
    private readonly now: () => number,
    private readonly onEdited: (sheetId: string, origin: EditOrigin) => void = () => {},
  ) {
    this.stmts = {
      updates: db.prepare<[string], { update_bytes: Buffer }>(
        'SELECT update_bytes FROM sheet_updates WHERE sheet_id = ? ORDER BY seq',
      ),
      append: db.prepare<[string, Buffer]>('INSERT INTO sheet_updates (sheet_id, update_bytes) VALUES (?, ?)'),
      clear: db.prepare<[string]>('DELETE FROM sheet_updates WHERE sheet_id = ?'),
      summary: db.prepare(
        'UPDATE sheets SET title = @title, currency = @currency, rates = @rates, preview = @preview, line_count = @lineCount, body = @body WHERE id = @id',
      ),
      edited: db.prepare<[number, string | null, string]>(
        'UPDATE sheets SET edited_at = ?, edited_by = ? WHERE id = ?',
      ),
    };
  }

  /** The live document of a sheet that exists in the database. */
  doc(sheetId: string): Y.Doc {
    return this.load(sheetId).doc;
  }

  /** Writes the first content of a newly inserted sheet row. */
  init(sheetId: string, content: Partial<SheetContent>, origin: EditOrigin): void {
    this.loaded.delete(sheetId);
    this.stmts.clear.run(sheetId);
    const entry = this.load(sheetId);
    writeContent(entry.doc, content, origin);
    this.refreshSummary(sheetId, entry.doc);
  }

  content(sheetId: string): SheetContent {
    return readContent(this.load(sheetId).doc);
  }

  write(sheetId: string, content: Partial<SheetContent>, origin: EditOrigin): void {
    writeContent(this.load(sheetId).doc, content, origin);
  }

  /** Applies an update from a peer; the bytes are kept as given when they change anything. */
  applyUpdate(sheetId: string, update: Uint8Array, origin: EditOrigin): void {
    Y.applyUpdate(this.load(sheetId).doc, update, origin);
  }

  stateVector(sheetId: string): Uint8Array {
    return Y.encodeStateVector(this.load(sheetId).doc);
  }

  /** The whole state, or what a peer with the given state vector lacks. */
  stateAsUpdate(sheetId: string, vector?: Uint8Array): Uint8Array {
    return Y.encodeStateAsUpdate(this.load(sheetId).doc, vector);
  }

  /** Listens to every change of a sheet's document (for the live socket); returns the unsubscribe. */
  subscribe(sheetId: string, listener: UpdateListener): () => void {
    const entry = this.load(sheetId);
    entry.listeners.add(listener);
    return () => entry.listeners.delete(listener);
  }

  /** Forgets a sheet's document; its rows go with the sheet row (cascade). */
  drop(sheetId: string): void {
    const entry = this.loaded.get(sheetId);
    if (entry) entry.doc.destroy();
    this.loaded.delete(sheetId);
  }

  close(): void {
    for (const entry of this.loaded.values()) entry.doc.destroy();
    this.loaded.clear();
  }

  private load(sheetId: string): Loaded {
    const found = this.loaded.get(sheetId);
    if (found) return found;
    const doc = newSheetDoc();
    const rows = this.stmts.updates.all(sheetId);
    if (rows.length > 0) {
      const merged = Y.mergeUpdates(rows.map((r) => new Uint8Array(r.update_bytes)));
      Y.applyUpdate(doc, merged, { userId: null, loading: true });
    }
    const entry: Loaded = { doc, stored: rows.length, listeners: new Set() };
    doc.on('update', (update: Uint8Array, origin: unknown) => {
      if (origin && typeof origin === 'object' && 'loading' in origin) return;
      const edit = toOrigin(origin);
      this.persist(sheetId, entry, update);
      this.refreshSummary(sheetId, doc);
      this.stmts.edited.run(this.now(), edit.userId, sheetId);
      this.onEdited(sheetId, edit);
      for (const listener of [...entry.listeners]) {
        try {
          listener(update, edit);
        } catch {
          // One failing listener must not keep the others from hearing of the change.
        }
      }
    });
    this.loaded.set(sheetId, entry);
    return entry;
  }

  private persist(sheetId: string, entry: Loaded, update: Uint8Array): void {
    if (entry.stored + 1 >= compactAfter) {
      const all = Buffer.from(Y.encodeStateAsUpdate(entry.doc));
      this.db.transaction(() => {
        this.stmts.clear.run(sheetId);
        this.stmts.append.run(sheetId, all);
      })();
      entry.stored = 1;
    } else {
      this.stmts.append.run(sheetId, Buffer.from(update));
      entry.stored++;
    }
  }

  private refreshSummary(sheetId: string, doc: Y.Doc): void {
    const c = readContent(doc);
    const p = preview(c.body);
    this.stmts.summary.run({
      id: sheetId,
      title: c.title,
      currency: c.currency,
      rates: JSON.stringify(c.rates),
      preview: p.preview,
      lineCount: p.lineCount,
      body: c.body,
    });
  }
}

function toOrigin(origin: unknown): EditOrigin {
  if (origin && typeof origin === 'object' && 'userId' in origin) return origin as EditOrigin;
  return { userId: null };
}
