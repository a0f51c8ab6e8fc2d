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
/** Stored updates per sheet past which they are merged into one row at once. */
const compactAfter = 200;
/** Stored updates per sheet that the next write of the plain fields merges into one row. */
const compactWhenWriting = 20;
/** The plain fields are written this long after the last change, and at most this long after the first. */
export const flushQuietMs = 500;
export const flushMaxMs = 2_000;
/** A document no live room holds is unloaded after this long unused. */
const idleMs = 30_000;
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
  /** Rows stored for the sheet, and the seq of the newest. */
  stored: number;
  lastSeq: number;
  /** Line breaks in "body", kept as the text changes (counting them again would read it all). */
  breaks: number;
  listeners: Set<UpdateListener>;
  /** Live rooms that have the document open; it is unloaded once none has and it sat unused. */
  holds: number;
  /** Changes whose plain fields are not written yet: the first one's time, the last one's time and author. */
  unwritten: { since: number; at: number; by: string | null } | null;
  flushTimer: ReturnType<typeof setTimeout> | undefined;
  idleTimer: ReturnType<typeof setTimeout> | undefined;
}

/** What the live socket checks an update against, read without going through the text. */
export interface DocMeasure {
  lines: number;
  chars: number;
  /** Bytes of structs and deletions held back until what they build on arrives. */
  pending: number;
}

/**
 * Keeps every open sheet's content as a Yjs document. Each change is appended to the sheet's
 * stored updates (Yjs update encoding v1) before anyone hears of it; the plain fields that
 * lists and search read, and the merge of the stored rows into one, are written a moment
 * later (after a quiet spell, at most every `flushMaxMs`), when the document is unloaded and
 * at shutdown. A start after a crash writes the plain fields of sheets whose rows outran them.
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
      updates: db.prepare<[string], { seq: number; update_bytes: Buffer }>(
        'SELECT seq, update_bytes FROM sheet_updates WHERE sheet_id = ? ORDER BY seq',
      ),
      append: db.prepare<[string, Buffer, number | null, string | null]>(
        'INSERT INTO sheet_updates (sheet_id, update_bytes, edited_at, edited_by) VALUES (?, ?, ?, ?)',
      ),
      clear: db.prepare<[string]>('DELETE FROM sheet_updates WHERE sheet_id = ?'),
      summary: db.prepare(
        'UPDATE sheets SET title = @title, currency = @currency, rates = @rates, preview = @preview, line_count = @lineCount, body = @body, summary_seq = @seq WHERE id = @id',
      ),
      edited: db.prepare<[number, string | null, string]>(
        'UPDATE sheets SET edited_at = ?, edited_by = ? WHERE id = ?',
      ),
      behind: db.prepare<[], { id: string }>(
        'SELECT s.id FROM sheets s WHERE s.summary_seq < (SELECT MAX(u.seq) FROM sheet_updates u WHERE u.sheet_id = s.id)',
      ),
      lastEdit: db.prepare<[string], { edited_at: number; edited_by: string | null }>(
        'SELECT edited_at, edited_by FROM sheet_updates WHERE sheet_id = ? AND edited_at IS NOT NULL ORDER BY seq DESC LIMIT 1',
      ),
    };
  }

  /** The live document of a sheet that exists in the database. */
  doc(sheetId: string): Y.Doc {
    return this.load(sheetId).doc;
  }

  /** Writes the first content of a newly inserted sheet row. */
  init(sheetId: string, content: Partial<SheetContent>, origin: EditOrigin): void {
    this.unload(sheetId, false);
    this.stmts.clear.run(sheetId);
    const entry = this.load(sheetId);
    writeContent(entry.doc, content, origin);
    this.flush(sheetId, entry);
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

  measure(sheetId: string): DocMeasure {
    const entry = this.load(sheetId);
    const body = entry.doc.getText('body');
    const { pendingStructs, pendingDs } = entry.doc.store;
    return {
      lines: body.length === 0 ? 0 : entry.breaks + 1,
      chars: body.length,
      pending: (pendingStructs?.update.length ?? 0) + (pendingDs?.length ?? 0),
    };
  }

  /** Forgets what waits for updates that never came; it was never stored. */
  dropPending(sheetId: string): void {
    const store = this.load(sheetId).doc.store;
    store.pendingStructs = null;
    store.pendingDs = null;
  }

  /** Listens to every change of a sheet's document (for the live socket); returns the unsubscribe. */
  subscribe(sheetId: string, listener: UpdateListener): () => void {
    const entry = this.load(sheetId);
    entry.listeners.add(listener);
    return () => entry.listeners.delete(listener);
  }

  /**
   * Keeps a sheet's document loaded while a live room has it open; the operation it gives ends
   * that, and with no hold left the document's fields are written and it is unloaded.
   */
  hold(sheetId: string): () => void {
    const entry = this.load(sheetId);
    entry.holds++;
    clearTimeout(entry.idleTimer);
    let held = true;
    return () => {
      if (!held) return;
      held = false;
      if (this.loaded.get(sheetId) === entry && --entry.holds === 0) this.unload(sheetId, true);
    };
  }

  /** Writes the plain fields of every sheet with changes not yet written (before reads of them). */
  flushAll(): void {
    for (const [sheetId, entry] of this.loaded) if (entry.unwritten) this.flush(sheetId, entry);
  }

  /** Brings the plain fields of sheets whose stored updates outran them (a crash) up to date. */
  recover(): void {
    for (const { id } of this.stmts.behind.all()) {
      const entry = this.load(id);
      const last = this.stmts.lastEdit.get(id);
      if (last) entry.unwritten = { since: last.edited_at, at: last.edited_at, by: last.edited_by };
      this.flush(id, entry, true);
      this.unload(id, false);
    }
  }

  /** Forgets a sheet's document; its rows go with the sheet row (cascade). */
  drop(sheetId: string): void {
    this.unload(sheetId, false);
  }

  close(): void {
    for (const sheetId of [...this.loaded.keys()]) this.unload(sheetId, true);
  }

  private unload(sheetId: string, write: boolean): void {
    const entry = this.loaded.get(sheetId);
    if (!entry) return;
    if (write) this.flush(sheetId, entry);
    clearTimeout(entry.flushTimer);
    clearTimeout(entry.idleTimer);
    entry.doc.destroy();
    this.loaded.delete(sheetId);
  }

  private load(sheetId: string): Loaded {
    const found = this.loaded.get(sheetId);
    if (found) {
      if (found.holds === 0) this.idle(sheetId, found);
      return found;
    }
    const doc = newSheetDoc();
    const rows = this.stmts.updates.all(sheetId);
    if (rows.length > 0) {
      const merged = Y.mergeUpdates(rows.map((r) => new Uint8Array(r.update_bytes)));
      Y.applyUpdate(doc, merged, { userId: null, loading: true });
    }
    const entry: Loaded = {
      doc,
      stored: rows.length,
      lastSeq: rows.at(-1)?.seq ?? 0,
      breaks: countBreaks(doc.getText('body').toString()),
      listeners: new Set(),
      holds: 0,
      unwritten: null,
      flushTimer: undefined,
      idleTimer: undefined,
    };
    const body = doc.getText('body');
    doc.on('afterTransaction', (transaction: Y.Transaction) => {
      entry.breaks += breaksChanged(transaction, body);
    });
    doc.on('update', (update: Uint8Array, origin: unknown) => {
      if (origin && typeof origin === 'object' && 'loading' in origin) return;
      const edit = toOrigin(origin);
      this.persist(sheetId, entry, update, edit);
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
    this.idle(sheetId, entry);
    return entry;
  }

  /** Unloads a document nobody holds once it has sat unused for `idleMs`. */
  private idle(sheetId: string, entry: Loaded): void {
    clearTimeout(entry.idleTimer);
    entry.idleTimer = setTimeout(() => this.unload(sheetId, true), idleMs);
    entry.idleTimer.unref?.();
  }

  private persist(sheetId: string, entry: Loaded, update: Uint8Array, edit: EditOrigin): void {
    const at = this.now();
    entry.lastSeq = Number(this.stmts.append.run(sheetId, Buffer.from(update), at, edit.userId).lastInsertRowid);
    entry.stored++;
    const since = entry.unwritten?.since ?? at;
    entry.unwritten = { since, at, by: edit.userId };
    // A flood of updates is merged at once rather than left to grow until the next write.
    if (entry.stored >= compactAfter) this.compact(sheetId, entry);
    clearTimeout(entry.flushTimer);
    entry.flushTimer = setTimeout(
      () => this.flush(sheetId, entry),
      Math.max(0, Math.min(flushQuietMs, since + flushMaxMs - at)),
    );
    entry.flushTimer.unref?.();
  }

  private compact(sheetId: string, entry: Loaded): void {
    const all = Buffer.from(Y.encodeStateAsUpdate(entry.doc));
    const last = entry.unwritten;
    this.db.transaction(() => {
      this.stmts.clear.run(sheetId);
      entry.lastSeq = Number(this.stmts.append.run(sheetId, all, last?.at ?? null, last?.by ?? null).lastInsertRowid);
    })();
    entry.stored = 1;
  }

  /** Writes the plain fields (and merges the stored rows once there are several). */
  private flush(sheetId: string, entry: Loaded, force = false): void {
    clearTimeout(entry.flushTimer);
    entry.flushTimer = undefined;
    const edit = entry.unwritten;
    if (!edit && !force) return;
    entry.unwritten = null;
    this.db.transaction(() => {
      if (entry.stored >= compactWhenWriting) this.compact(sheetId, entry);
      const c = readContent(entry.doc);
      const p = preview(c.body);
      this.stmts.summary.run({
        id: sheetId,
        title: c.title,
        currency: c.currency,
        rates: JSON.stringify(c.rates),
        preview: p.preview,
        lineCount: p.lineCount,
        body: c.body,
        seq: entry.lastSeq,
      });
      if (edit) this.stmts.edited.run(edit.at, edit.by, sheetId);
    })();
  }
}

/** Line breaks in a text. */
function countBreaks(text: string): number {
  let n = 0;
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) n++;
  return n;
}

/** How many line breaks a transaction added to (or took from) a text, from the items it touched. */
function breaksChanged(transaction: Y.Transaction, text: Y.Text): number {
  const inText = (struct: Y.Item | Y.GC) =>
    struct instanceof Y.Item && struct.parent === text && struct.content instanceof Y.ContentString;
  let delta = 0;
  const store = transaction.doc.store;
  for (const [client, after] of transaction.afterState) {
    const before = transaction.beforeState.get(client) ?? 0;
    if (after <= before) continue;
    const structs = store.clients.get(client)!;
    for (let i = Y.findIndexSS(structs, before); i < structs.length; i++) {
      const struct = structs[i]!;
      if (struct.id.clock >= after) break;
      if (inText(struct)) delta += countBreaks(((struct as Y.Item).content as Y.ContentString).str);
    }
  }
  Y.iterateDeletedStructs(transaction, transaction.deleteSet, (struct) => {
    if (inText(struct)) delta -= countBreaks(((struct as Y.Item).content as Y.ContentString).str);
  });
  return delta;
}

function toOrigin(origin: unknown): EditOrigin {
  if (origin && typeof origin === 'object' && 'userId' in origin) return origin as EditOrigin;
  return { userId: null };
}
