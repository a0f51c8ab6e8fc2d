// The local server's cost per relayed update at 0, 270 KB and 2 MB of text, and how REST answers
// while a viewer floods step 1 frames without reading. Run by hand:
//   node --import tsx server/bench/live-bench.ts [--quick]
// The server runs as `npm run server` runs it, in its own process; each size prints the mean and
// median time from one peer's update frame to its relay at the other peer, and its ratio to the
// empty sheet (the aim: flat within 3×).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startChildServer } from '../src/testing/child-server.ts';
import { RawPeer, seeded } from '../src/testing/raw-peer.ts';

const quick = process.argv.includes('--quick');
// One socket may send 1,000 frames per 10 s: the measured updates and the warm-up stay below that.
const updates = quick ? 200 : 900;

// What people write in a sheet: sums, money, units, dates, people.
const corpus = [
  'rent = 1200 EUR',
  'groceries 340 + 12%',
  'flights 2 × 289 USD in EUR',
  'total = sum',
  '# trip to Lisbon',
  'hotel 4 nights × 95 EUR @ann @bob',
  'distance 1 430 km in miles',
  'deadline March 3 + 6 weeks',
  'salary 5 400 / 12',
  'savings = total × 0.2',
];

// A sheet holds at most 10,000 lines, so a 2 MB one has long lines: a sum with its notes.
const note =
  '// paid by card on the 3rd, split three ways after the refund of the deposit; check the exchange rate on the bank statement and the fee the hotel added at checkout, then move the rest to savings';

function textOf(bytes: number): string {
  const lines: string[] = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const line = `${corpus[i % corpus.length]} ${i} ${note}`;
    lines.push(line);
    size += line.length + 1;
  }
  return lines.join('\n').slice(0, bytes);
}

// The largest sheet leaves room below the 2,000,000-character cap for the updates measured.
const largest = 2_000_000 - updates - 100;

const dir = mkdtempSync(join(tmpdir(), 'vorlin-bench-'));
const server = await startChildServer(dir);
const call = (method: string, path: string, token: string, body?: unknown) =>
  fetch(server.apiBase + path, {
    method,
    headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });

async function synced(sheetId: string, token: string): Promise<RawPeer> {
  const peer = await RawPeer.open(server.liveUrl(sheetId), token);
  peer.sendStep1();
  await peer.synced;
  return peer;
}

try {
  const token = await server.signIn('bench@example.org');
  const random = seeded(7);
  const results: Array<{ size: number; mean: number; median: number }> = [];
  for (const size of [0, 270_000, largest]) {
    const id = `bench-${size}`;
    await call('POST', '/sheets', token, { id });
    const writer = await synced(id, token);
    if (size > 0) writer.edit((doc) => doc.getText('body').insert(0, textOf(size)));
    const reader = await synced(id, token);
    const times: number[] = [];
    for (let i = 0; i < updates + 50; i++) {
      const seen = reader.received.length;
      const started = performance.now();
      writer.edit((doc) => {
        const body = doc.getText('body');
        body.insert(Math.floor(random() * (body.length + 1)), 'x');
      });
      await reader.until(() => reader.received.length > seen, 10_000);
      if (i >= 50) times.push(performance.now() - started);
    }
    times.sort((a, b) => a - b);
    const mean = times.reduce((a, b) => a + b, 0) / times.length;
    results.push({ size, mean, median: times[times.length >> 1]! });
    writer.close();
    reader.close();
  }
  const base = results[0]!.mean;
  console.log(`relayed updates (${updates} per size), from one peer's frame to the other's relay:`);
  for (const r of results) {
    console.log(
      `  ${String(r.size).padStart(9)} chars: mean ${(r.mean * 1000).toFixed(0).padStart(6)} µs, median ${(r.median * 1000).toFixed(0).padStart(6)} µs, ${(r.mean / base).toFixed(2)}× the empty sheet`,
    );
  }

  // REST while a viewer asks for the 2 MB sheet again and again without reading.
  const viewer = await server.signIn('bench-viewer@example.org');
  const link = (await (await call('POST', `/sheets/bench-${largest}/links`, token, { role: 'viewer' })).json()) as {
    token: string;
  };
  await call('POST', `/links/${link.token}/join`, viewer);
  const rest = async () => {
    const started = performance.now();
    for (let i = 0; i < 20; i++) await call('GET', '/me', token);
    return (performance.now() - started) / 20;
  };
  const quiet = await rest();
  const rssBefore = server.rss();
  const flood = await RawPeer.open(server.liveUrl(`bench-${largest}`), viewer);
  flood.ws.pause();
  for (let i = 0; i < 900; i++) flood.sendStep1(new Uint8Array([0]));
  await new Promise((r) => setTimeout(r, 500));
  const flooded = await rest();
  console.log(
    `REST GET /me: ${quiet.toFixed(2)} ms quiet, ${flooded.toFixed(2)} ms during a step-1 flood (${(flooded / quiet).toFixed(2)}×); server memory +${((server.rss() - rssBefore) / 1048576).toFixed(0)} MB`,
  );
  flood.ws.terminate();
} finally {
  await server.stop();
  rmSync(dir, { recursive: true, force: true });
}
