import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Db } from './db.ts';

/**
 * Exchange rates. The product's server refreshes them hourly from ExchangeRate-API; this
 * local server has no network, so it keeps a rates table seeded from a shipped snapshot
 * (server/data/rates.json) and serves it with that snapshot's fetch time. A newer snapshot
 * file replaces the table at the next start.
 */
export const seedFile = fileURLToPath(new URL('../data/rates.json', import.meta.url));

export interface RatesSnapshot {
  base: string;
  fetchedAt: number;
  rates: Record<string, number>;
  source?: string;
}

export function loadSnapshot(path = seedFile): RatesSnapshot {
  const raw = JSON.parse(readFileSync(path, 'utf8')) as RatesSnapshot;
  if (typeof raw.base !== 'string' || !Number.isFinite(raw.fetchedAt) || typeof raw.rates !== 'object') {
    throw new Error(`${path}: not a rates snapshot`);
  }
  return raw;
}

/** Loads the snapshot into the table when the table is empty or older than it. */
export function seedRates(db: Db, snapshot: RatesSnapshot = loadSnapshot()): void {
  const info = db.prepare<[], { fetched_at: number }>('SELECT fetched_at FROM rates_info WHERE id = 1').get();
  if (info && info.fetched_at >= snapshot.fetchedAt) return;
  db.transaction(() => {
    db.prepare('DELETE FROM rates').run();
    const add = db.prepare('INSERT INTO rates (code, rate) VALUES (?, ?)');
    for (const [code, rate] of Object.entries(snapshot.rates)) {
      if (/^[A-Z]{3}$/.test(code) && typeof rate === 'number' && rate > 0) add.run(code, rate);
    }
    db.prepare(
      'INSERT INTO rates_info (id, base, fetched_at, source) VALUES (1, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET base = excluded.base, fetched_at = excluded.fetched_at, source = excluded.source',
    ).run(snapshot.base, snapshot.fetchedAt, snapshot.source ?? '');
  })();
}

export function currentRates(db: Db): { base: string; rates: Record<string, number>; fetchedAt: number } {
  const info = db
    .prepare<[], { base: string; fetched_at: number }>('SELECT base, fetched_at FROM rates_info WHERE id = 1')
    .get();
  const rates: Record<string, number> = {};
  for (const r of db.prepare<[], { code: string; rate: number }>('SELECT code, rate FROM rates ORDER BY code').all())
    rates[r.code] = r.rate;
  return { base: info?.base ?? 'USD', rates, fetchedAt: info?.fetched_at ?? 0 };
}
