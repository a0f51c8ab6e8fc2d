// The editor's pieces that need no view: the line limit, Enter, line breaks, and peers'
// positions in the shared text.
import { EditorState, Transaction, type TransactionSpec } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import type * as Y from 'yjs';
import { newSheetDoc, sheetBody, sheetMeta } from '../sync/doc/sheetDoc.ts';
import { positionJson, resolvePosition } from './remoteCarets.ts';
import { insertNewlineKeepIndent, lineLimitFilter, normalizeLineBreaks } from './sheetEditor.ts';

const lines = (n: number) => Array.from({ length: n }, (_, i) => `${i}`).join('\n');

describe('the line limit', () => {
  const user = (spec: TransactionSpec, event = 'input.paste'): TransactionSpec => ({
    ...spec,
    annotations: Transaction.userEvent.of(event),
  });
  it.each<[string, number, (state: EditorState) => TransactionSpec, number]>([
    [
      'pasting 200 lines into 9,900 does nothing',
      9_900,
      (s) => user({ changes: { from: s.doc.length, insert: '\nx'.repeat(200) } }),
      9_900,
    ],
    [
      'a line feed on line 10,000 of 10,000 does nothing',
      10_000,
      (s) => user({ changes: { from: s.doc.length, insert: '\n' } }, 'input'),
      10_000,
    ],
    [
      'typing on line 10,000 works',
      10_000,
      (s) => user({ changes: { from: s.doc.length, insert: '5' } }, 'input.type'),
      10_000,
    ],
    [
      'deleting lines of 10,050 works',
      10_050,
      (s) => user({ changes: { from: 0, to: s.doc.line(3).from } }, 'delete'),
      10_048,
    ],
    [
      'a peer’s lines past 10,000 apply',
      9_999,
      (s) => ({ changes: { from: s.doc.length, insert: '\nx'.repeat(60) } }),
      10_059,
    ],
    ['a peer’s deletion in 10,050 applies', 10_050, (s) => ({ changes: { from: 0, to: s.doc.line(51).from } }), 10_000],
  ])('%s', (_name, count, edit, expected) => {
    const state = EditorState.create({ doc: lines(count), extensions: lineLimitFilter });
    const tr = state.update(edit(state));
    expect(tr.state.doc.lines).toBe(expected);
    if (expected === count && tr.state.doc === state.doc) expect(tr.state.selection).toEqual(state.selection);
  });
});

describe('Enter', () => {
  it.each<[string, number, string, number]>([
    ['\tnet = 5', 8, '\tnet = 5\n\t', 10],
    ['  \t x', 5, '  \t x\n  \t ', 10],
    ['    x', 2, '  \n    x', 5],
    ['x', 1, 'x\n', 2],
  ])('in %j at %i', (doc, at, expected, caret) => {
    let state = EditorState.create({ doc, selection: { anchor: at } });
    insertNewlineKeepIndent({ state, dispatch: (tr) => (state = tr.state) });
    expect(state.doc.toString()).toBe(expected);
    expect(state.selection.main.head).toBe(caret);
  });

  it('does nothing in a read-only editor', () => {
    const state = EditorState.create({ doc: 'x', extensions: EditorState.readOnly.of(true) });
    expect(insertNewlineKeepIndent({ state, dispatch: () => {} })).toBe(false);
  });
});

describe('line breaks of pasted text', () => {
  it.each([
    ['a\r\nb', 'a\nb'],
    ['a\rb\r', 'a\nb\n'],
    ['a\r\n\r\nb\n', 'a\n\nb\n'],
    ['\n\r', '\n\n'],
  ])('%j', (text, expected) => {
    expect(normalizeLineBreaks(text)).toBe(expected);
  });
});

describe('peers’ positions', () => {
  const doc = newSheetDoc();
  const body = sheetBody(doc);
  body.insert(0, 'rent 1200\nfood 300');
  sheetMeta(doc).set('title', 'Trip');
  const metaItem = (sheetMeta(doc) as unknown as { _map: Map<string, { id: Y.ID }> })._map.get('title')!.id;

  it('resolves our own positions, the end included', () => {
    for (const index of [0, 4, 10, body.length]) expect(resolvePosition(body, positionJson(body, index))).toBe(index);
    body.insert(0, '#trip\n');
    expect(resolvePosition(body, positionJson(body, 7))).toBe(7);
  });

  it.each<[string, unknown]>([
    ['no record', 'body'],
    ['an array', [1, 2]],
    ['an item of the wrong shape', { item: { client: '1', clock: 0 }, tname: 'body' }],
    ['an item of an unknown client', { item: { client: 424242, clock: 3 }, assoc: 0 }],
    ['an item beyond what is known', { item: { client: doc.clientID, clock: 1e9 }, assoc: 0 }],
    ['an item of another type', { item: { client: metaItem.client, clock: metaItem.clock }, assoc: 0 }],
    ['the end of another named type', { type: null, tname: 'evil', item: null, assoc: 0 }],
    ['the end of a type given by id', { type: { client: 1, clock: 0 }, item: null, assoc: 0 }],
    ['nothing at all', { assoc: 0 }],
  ])('ignores %s', (_name, position) => {
    expect(resolvePosition(body, position)).toBeNull();
  });

  it('never makes a type of a name a peer gave', () => {
    resolvePosition(body, { type: null, tname: 'evil', item: null, assoc: 0 });
    expect([...doc.share.keys()].sort()).toEqual(['body', 'meta', 'rates']);
  });
});
