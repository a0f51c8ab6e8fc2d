// The answers beside the lines: the whole document evaluated on every change, each line's
// answer drawn at its right, the payment rows of the settle-up in a box under each settle
// line, and the colours of the lines on screen. Layout is left to the style rules and the
// per-line style variable --answer-w; nothing here measures anything.
import {
  Facet,
  RangeSetBuilder,
  StateEffect,
  StateField,
  type EditorState,
  type Extension,
  type Text,
  type Transaction,
} from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import { assignedNames, fallbackSpans, loadFallbackTables } from './fallback.ts';
import type { AnswerView, BelowRow, EditorSpan, LineView } from './lineView.ts';

/** The evaluation the extension runs: the document's line texts to one view per line. */
export type EvaluateLines = (lines: readonly string[]) => readonly LineView[];

/** A person's colour index by lower-cased username, and by "me". */
export type PersonColors = Readonly<Record<string, number | string | null | undefined>>;

/** The answers of one evaluation; a new one is made by each evaluation and by nothing else. */
export class AnswersState {
  #names: ReadonlySet<string> | null = null;

  constructor(
    /** One per line, or empty when the evaluation failed. */
    readonly views: readonly LineView[],
    private readonly doc: Text,
    /** The line texts evaluated, to be carried over to the next evaluation. */
    readonly lines: readonly string[],
  ) {}

  /** The document's assigned names, worked out the first time a line needs them. */
  names(): ReadonlySet<string> {
    this.#names ??= assignedNames(this.doc.toString());
    return this.#names;
  }
}

/** Makes the answers be computed again although the document did not change. */
export const refreshEffect = StateEffect.define<null>();

const noViews: readonly LineView[] = Object.freeze([]);

/** The current line views, for other extensions (name completion). */
export const lineViewsFacet = Facet.define<readonly LineView[], readonly LineView[]>({
  combine: (values) => values[values.length - 1] ?? noViews,
});

/** The person colours of the @person pills; several are merged, later keys winning. */
export const peopleFacet = Facet.define<PersonColors, PersonColors>({
  combine: (values) => Object.assign(Object.create(null) as Record<string, unknown>, ...values) as PersonColors,
});

function linesOf(doc: Text, from = 1, to = doc.lines): string[] {
  const lines: string[] = [];
  for (const cursor = doc.iterLines(from, to + 1); !cursor.next().done;) lines.push(cursor.value);
  return lines;
}

/**
 * The new document's lines from the old document's: the lines the changes touch are read
 * afresh, the others carried over (the same strings, which the engine compares quickly).
 */
function changedLines(before: readonly string[], tr: Transaction): string[] {
  let fromA = Infinity;
  let toA = -1;
  let fromB = Infinity;
  let toB = -1;
  tr.changes.iterChangedRanges((a1, a2, b1, b2) => {
    fromA = Math.min(fromA, a1);
    toA = Math.max(toA, a2);
    fromB = Math.min(fromB, b1);
    toB = Math.max(toB, b2);
  });
  const first = tr.startState.doc.lineAt(fromA).number;
  const lastA = tr.startState.doc.lineAt(toA).number;
  const lastB = tr.state.doc.lineAt(toB).number;
  return before.slice(0, first - 1).concat(linesOf(tr.state.doc, first, lastB), before.slice(lastA));
}

function evaluateLines(lines: readonly string[], doc: Text, evaluate: EvaluateLines): AnswersState {
  try {
    return new AnswersState(evaluate(lines), doc, lines);
  } catch (error) {
    console.warn('answers: the evaluation failed; the lines are coloured without it', error);
    return new AnswersState(noViews, doc, lines);
  }
}

export function evaluateDocument(state: EditorState, evaluate: EvaluateLines): AnswersState {
  return evaluateLines(linesOf(state.doc), state.doc, evaluate);
}

// ---------------------------------------------------------------- widgets

function unitElement(unit: string): HTMLElement {
  const element = document.createElement('span');
  element.className = 'cm-vorlin-answer-unit';
  element.textContent = ` ${unit}`;
  return element;
}

export class AnswerWidget extends WidgetType {
  constructor(readonly answer: AnswerView) {
    super();
  }

  override eq(other: AnswerWidget): boolean {
    const a = this.answer;
    const b = other.answer;
    return a.value === b.value && a.unit === b.unit && a.strong === b.strong;
  }

  toDOM(): HTMLElement {
    const element = document.createElement('span');
    element.className = this.answer.strong ? 'cm-vorlin-answer cm-vorlin-answer-strong' : 'cm-vorlin-answer';
    element.textContent = this.answer.value;
    if (this.answer.unit !== null) element.append(unitElement(this.answer.unit));
    return element;
  }

  /** The editor handles pointer events on an answer as events on its line. */
  override ignoreEvent(): boolean {
    return false;
  }
}

function sameRows(a: readonly BelowRow[], b: readonly BelowRow[]): boolean {
  if (a.length !== b.length) return false;
  return a.every((row, i) => {
    const other = b[i] as BelowRow;
    return row.label === other.label && row.value === other.value && row.unit === other.unit;
  });
}

/** Row height and the box's padding and margins, as the style rules set them. */
const belowRowHeight = 28;
const belowChrome = 4 + 4 + 2 + 6;

export class BelowWidget extends WidgetType {
  constructor(readonly rows: readonly BelowRow[]) {
    super();
  }

  override eq(other: BelowWidget): boolean {
    return sameRows(this.rows, other.rows);
  }

  override get estimatedHeight(): number {
    return this.rows.length * belowRowHeight + belowChrome;
  }

  toDOM(): HTMLElement {
    const box = document.createElement('div');
    box.className = 'cm-vorlin-below';
    for (const row of this.rows) {
      const line = document.createElement('div');
      line.className = 'cm-vorlin-below-row';
      const label = document.createElement('span');
      label.textContent = row.label;
      const value = document.createElement('span');
      value.className = 'cm-vorlin-below-value';
      value.textContent = row.value;
      if (row.unit) value.append(unitElement(row.unit));
      line.append(label, value);
      box.append(line);
    }
    return box;
  }
}

// ---------------------------------------------------------------- decorations

const marks = new Map<string, Decoration>();

/** The one mark with this class, made on first use and kept. */
export function markFor(className: string): Decoration {
  let mark = marks.get(className);
  if (!mark) {
    mark = Decoration.mark({ class: className });
    marks.set(className, mark);
  }
  return mark;
}

const widths = new Map<number, Decoration>();

/** The line style reserving room for an answer: --answer-w in widths of the digit zero. */
export function answerWidth(answer: AnswerView): Decoration {
  const n = answer.value.length + (answer.unit !== null ? answer.unit.length + 1 : 0) + 1;
  let style = widths.get(n);
  if (!style) {
    style = Decoration.line({ attributes: { style: `--answer-w: ${n}ch` } });
    widths.set(n, style);
  }
  return style;
}

/** The pill colour of a person: the palette's rule on the entry's whole part, else "unknown". */
export function personColorClass(people: PersonColors, name: string): string {
  const entry = Object.hasOwn(people, name) ? people[name] : undefined;
  const n = typeof entry === 'number' ? entry : typeof entry === 'string' && entry.trim() !== '' ? Number(entry) : NaN;
  if (!Number.isFinite(n)) return 'unknown';
  const i = Math.trunc(n);
  return String(((i % 6) + 6) % 6);
}

function spanClass(span: EditorSpan, text: string, people: PersonColors): string {
  if (span.kind !== 'person') return `cm-vorlin-${span.kind}`;
  const name = text.slice(span.from + 1, span.to).toLowerCase();
  return `cm-vorlin-person cm-vorlin-person-${personColorClass(people, name)}`;
}

const byFrom = (a: EditorSpan, b: EditorSpan) => a.from - b.from;

/** The marks, line styles and answers of the lines on screen. */
export function buildDecorations(view: EditorView, answers: AnswersState): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  const { doc } = view.state;
  const people = view.state.facet(peopleFacet);
  let lastLine = 0;
  for (const { from, to } of view.visibleRanges) {
    for (let n = Math.max(doc.lineAt(from).number, lastLine + 1); n <= doc.lineAt(to).number; n++) {
      lastLine = n;
      const line = doc.line(n);
      const lineView = answers.views[n - 1];
      const spans = lineView?.spans ?? fallbackSpans(line.text, answers.names());
      const answer = lineView?.answer ?? null;
      if (answer) builder.add(line.from, line.from, answerWidth(answer));
      const length = line.length;
      for (const span of [...spans].sort(byFrom)) {
        if (span.from < 0 || span.from >= span.to || span.to > length) continue;
        builder.add(line.from + span.from, line.from + span.to, markFor(spanClass(span, line.text, people)));
      }
      if (answer) builder.add(line.to, line.to, Decoration.widget({ widget: new AnswerWidget(answer), side: 1000 }));
    }
  }
  return builder.finish();
}

function paymentBoxes(state: EditorState, answers: AnswersState): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  const lines = state.doc.lines;
  answers.views.forEach((lineView, i) => {
    if (!lineView.below || lineView.below.length === 0 || i >= lines) return;
    const end = state.doc.line(i + 1).to;
    builder.add(end, end, Decoration.widget({ widget: new BelowWidget(lineView.below), block: true, side: 1 }));
  });
  return builder.finish();
}

// ---------------------------------------------------------------- the extension

export function answersExtension(evaluate: EvaluateLines): Extension {
  // Read the currency tables now: after a later defect of the module the colouring
  // without the engine still knows them.
  loadFallbackTables();

  const answers = StateField.define<AnswersState>({
    create: (state) => evaluateDocument(state, evaluate),
    update(value, tr) {
      if (tr.docChanged) return evaluateLines(changedLines(value.lines, tr), tr.state.doc, evaluate);
      if (tr.effects.some((effect) => effect.is(refreshEffect))) return evaluateDocument(tr.state, evaluate);
      return value;
    },
  });

  // Block widgets change the document's height, so they come from the state, for all lines.
  const boxes = StateField.define<DecorationSet>({
    create: (state) => paymentBoxes(state, state.field(answers)),
    update(value, tr) {
      const next = tr.state.field(answers);
      return next === tr.startState.field(answers) ? value : paymentBoxes(tr.state, next);
    },
    provide: (field) => EditorView.decorations.from(field),
  });

  const drawing = ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;

      constructor(view: EditorView) {
        this.decorations = buildDecorations(view, view.state.field(answers));
      }

      update(update: ViewUpdate) {
        const next = update.state.field(answers);
        if (
          next !== update.startState.field(answers) ||
          update.viewportChanged ||
          update.state.facet(peopleFacet) !== update.startState.facet(peopleFacet)
        )
          this.decorations = buildDecorations(update.view, next);
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );

  return [answers, lineViewsFacet.from(answers, (value) => value.views), boxes, drawing];
}
