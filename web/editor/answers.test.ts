// The answers state and the payment boxes, on editor states without a view.
import { EditorState, type Transaction } from '@codemirror/state';
import { EditorView, type DecorationSet } from '@codemirror/view';
import { describe, expect, it } from 'vitest';
import { loadEngineModule } from '../engine/module.ts';
import { answersExtension, lineViewsFacet, personColorClass, refreshEffect, type BelowWidget } from './answers.ts';
import { engineOptionsFrom } from './engineOptions.ts';
import { createSheetEvaluator } from './evaluator.ts';
import type { LineView } from './lineView.ts';

await loadEngineModule();

/** The block widgets the state gives, as [line number, rows]. */
function boxes(state: EditorState): Array<[number, unknown]> {
  const found: Array<[number, unknown]> = [];
  for (const source of state.facet(EditorView.decorations)) {
    if (typeof source === 'function') continue;
    (source as DecorationSet).between(0, state.doc.length, (from, _to, deco) => {
      if (deco.spec.block) found.push([state.doc.lineAt(from).number, (deco.spec.widget as BelowWidget).rows]);
    });
  }
  return found;
}

function counting(evaluate: (lines: readonly string[]) => LineView[]) {
  const calls: number[] = [];
  return {
    calls,
    evaluate: (lines: readonly string[]) => {
      calls.push(lines.length);
      return evaluate(lines);
    },
  };
}

const plain = (lines: readonly string[]): LineView[] =>
  lines.map((text) => ({ answer: { value: String(text.length), unit: null, strong: false }, name: null }));

describe('the answers state', () => {
  it('stays the same value without an evaluation; a change or a refresh evaluates again', () => {
    const run = counting(plain);
    let state = EditorState.create({ doc: 'ab\ncde', extensions: answersExtension(run.evaluate) });
    const first = state.facet(lineViewsFacet);
    expect(first.map((v) => v.answer?.value)).toEqual(['2', '3']);
    const apply = (tr: Transaction) => (state = tr.state);
    apply(state.update({ selection: { anchor: 4 } }));
    expect(state.facet(lineViewsFacet)).toBe(first);
    expect(run.calls).toEqual([2]);
    apply(state.update({ effects: refreshEffect.of(null) }));
    expect(run.calls).toEqual([2, 2]);
    expect(state.facet(lineViewsFacet)).not.toBe(first);
    apply(state.update({ changes: { from: 0, insert: 'x\n' } }));
    expect(run.calls).toEqual([2, 2, 3]);
    expect(state.facet(lineViewsFacet).map((v) => v.answer?.value)).toEqual(['1', '2', '3']);
  });

  it('hands the evaluation every line of the document after any changes (seeded)', () => {
    let seen: readonly string[] = [];
    let state = EditorState.create({
      doc: 'a\nbb\n\nccc',
      extensions: answersExtension((lines) => {
        seen = lines;
        return plain(lines);
      }),
    });
    let seed = Number(process.env.ANSWERS_SEED ?? 7);
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const pieces = ['', 'x', '\n', 'yz\n', '\n\n', 'w'];
    for (let round = 0; round < 500; round++) {
      const changes = [];
      let at = 0;
      for (let n = 1 + random(3); n > 0 && at <= state.doc.length; n--) {
        const from = at + random(state.doc.length - at + 1);
        const to = from + random(Math.min(3, state.doc.length - from) + 1);
        changes.push({ from, to, insert: pieces[random(pieces.length)] as string });
        at = to + 1;
      }
      state = state.update({ changes }).state;
      expect(seen, `round ${round}, seed ${process.env.ANSWERS_SEED ?? 7}`).toEqual(state.doc.toString().split('\n'));
    }
  });

  it('an evaluation that throws leaves no answers and no rows; the next change evaluates again', () => {
    let fail = false;
    const run = counting((lines) => {
      if (fail) throw new Error('engine gone');
      return lines.map((text) => ({
        answer: null,
        name: null,
        ...(text === 'settle' ? { below: [{ label: 'Ben → Ana', value: '1.00', unit: 'EUR' }] } : {}),
      }));
    });
    let state = EditorState.create({ doc: 'a\nsettle', extensions: answersExtension(run.evaluate) });
    expect(boxes(state)).toHaveLength(1);
    fail = true;
    state = state.update({ changes: { from: 0, insert: '1' } }).state;
    expect(state.facet(lineViewsFacet)).toEqual([]);
    expect(boxes(state)).toEqual([]);
    fail = false;
    state = state.update({ changes: { from: 0, insert: '2' } }).state;
    expect(state.facet(lineViewsFacet)).toHaveLength(2);
    expect(boxes(state)).toHaveLength(1);
    expect(run.calls).toEqual([2, 2, 2]);
  });

  it('a settle line of the real engine gets its payment box, which goes with the payer line', () => {
    const options = engineOptionsFrom({ currency: 'EUR' }, null, null);
    const evaluator = createSheetEvaluator(
      () => options,
      () => {},
    );
    let state = EditorState.create({
      doc: 'dinner 30 EUR @Ana\ntaxi 10 EUR @Ben\nsettle',
      extensions: answersExtension(evaluator.evaluate),
    });
    expect(boxes(state)).toEqual([[3, [{ label: 'Ben → Ana', value: '10.00', unit: 'EUR' }]]]);
    const taxi = state.doc.line(2);
    state = state.update({ changes: { from: taxi.from, to: taxi.to + 1 } }).state;
    expect(state.doc.toString()).toBe('dinner 30 EUR @Ana\nsettle');
    expect(boxes(state)).toEqual([]);
    evaluator.release();
  });

  it('a list of views shorter than the document leaves the other lines without rows', () => {
    const state = EditorState.create({
      doc: 'a\nb\nc',
      extensions: answersExtension(() => [
        { answer: null, name: null, below: [{ label: 'x → y', value: '1', unit: 'EUR' }] },
      ]),
    });
    expect(boxes(state)).toEqual([[1, [{ label: 'x → y', value: '1', unit: 'EUR' }]]]);
  });
});

describe('person pill colours', () => {
  it.each<[unknown, string]>([
    [0, '0'],
    [7, '1'],
    [-1, '5'],
    [2.9, '2'],
    ['4', '4'],
    ['blue', 'unknown'],
    [null, 'unknown'],
    [undefined, 'unknown'],
  ])('entry %j gives %s', (entry, expected) => {
    expect(personColorClass({ ana: entry as number }, 'ana')).toBe(expected);
  });

  it('a name that is no entry of its own is unknown', () => {
    expect(personColorClass({}, 'constructor')).toBe('unknown');
    expect(personColorClass({}, '__proto__')).toBe('unknown');
  });
});
