// Speed of the sheet documents against their targets; prints measured / target (≤ 1 meets it).
//   npx tsx web/sync/bench/docs-bench.ts
// Node runs IndexedDB through fake-indexeddb here, which is slower than a browser's.
import 'fake-indexeddb/auto';
import { performance } from 'node:perf_hooks';
import * as Y from 'yjs';
import { openLocalCopy } from '../doc/localCopy.ts';
import { newSheetDoc, readBody, sheetBody } from '../doc/sheetDoc.ts';

const openTarget = 50;
const mergeTarget = 1;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] as number;
}

async function openLargeSheet(): Promise<number> {
  const lines = Array.from({ length: 10_000 }, (_, i) => `item ${i} = ${i % 97} EUR * 1.${i % 10}`).join('\n');
  const seed = newSheetDoc();
  const copy = openLocalCopy('bench-large', seed);
  await copy.ready;
  sheetBody(seed).insert(0, lines);
  // A few hundred typed edits on top, as a sheet in use has between compactions.
  for (let i = 0; i < 300; i++) sheetBody(seed).insert((i * 37) % 10_000, 'x');
  await new Promise((resolve) => setTimeout(resolve, 200));
  copy.destroy();

  const times: number[] = [];
  for (let run = 0; run < 7; run++) {
    const doc = newSheetDoc();
    const started = performance.now();
    const reopened = openLocalCopy('bench-large', doc);
    await reopened.ready;
    times.push(performance.now() - started);
    if (readBody(doc).split('\n').length !== 10_000) throw new Error('the sheet did not load whole');
    reopened.destroy();
    doc.destroy();
  }
  return median(times);
}

function mergeBatch(): number {
  const base = newSheetDoc();
  sheetBody(base).insert(0, Array.from({ length: 2_000 }, (_, i) => `line ${i}`).join('\n'));
  const state = Y.encodeStateAsUpdate(base);
  const times: number[] = [];
  for (let run = 0; run < 50; run++) {
    const updates: Uint8Array[] = [];
    for (let writer = 0; writer < 5; writer++) {
      const doc = newSheetDoc();
      Y.applyUpdate(doc, state);
      doc.on('update', (u: Uint8Array) => updates.push(u));
      // About what one fast typist manages in 50 ms, and a paste.
      for (let k = 0; k < 5; k++) sheetBody(doc).insert(writer * 40 + k, 'k');
      if (writer === 0) sheetBody(doc).insert(0, 'pasted 12 USD\n'.repeat(20));
    }
    const started = performance.now();
    Y.mergeUpdates(updates);
    times.push(performance.now() - started);
  }
  return median(times);
}

const opened = await openLargeSheet();
const merged = mergeBatch();
console.log(
  `open 10,000-line sheet from local copy: ${opened.toFixed(2)} ms, ratio ${(opened / openTarget).toFixed(3)} (target ${openTarget} ms)`,
);
console.log(
  `merge one 50 ms batch of 5 writers: ${merged.toFixed(3)} ms, ratio ${(merged / mergeTarget).toFixed(3)} (target ${mergeTarget} ms)`,
);
