import { beforeEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { newSheetDoc, readTitle, writeTitle } from './sheetDoc.ts';
import { __test, clearSnapshots, getSnapshot, storeSnapshot } from './snapshots.ts';

describe('snapshot cache', () => {
  beforeEach(() => clearSnapshots());

  it('keeps the 20 most recently stored and evicts by time of storing', () => {
    for (let i = 1; i <= 20; i++) storeSnapshot(`s${i}`, newSheetDoc());
    getSnapshot('s1'); // reading does not refresh
    storeSnapshot('s2', newSheetDoc()); // storing again makes it the newest
    storeSnapshot('s21', newSheetDoc());
    const ids = __test.ids();
    expect(ids).toHaveLength(20);
    expect(ids).not.toContain('s1');
    expect(ids.slice(-2)).toEqual(['s2', 's21']);
    storeSnapshot('s22', newSheetDoc());
    expect(__test.ids()).not.toContain('s3');
  });

  it('holds the full state of the document', () => {
    const doc = newSheetDoc();
    writeTitle(doc, 'Budget');
    storeSnapshot('a', doc);
    const copy = newSheetDoc();
    Y.applyUpdate(copy, getSnapshot('a') as Uint8Array);
    expect(readTitle(copy)).toBe('Budget');
  });
});
