// Name completion: while the user types, the variables assigned on the lines above the caret,
// each with its current answer. Enter fills one in only after the user chose it with the
// arrow keys; otherwise Enter begins a new line as usual.
import {
  acceptCompletion,
  autocompletion,
  closeCompletion,
  completionStatus,
  moveCompletionSelection,
  type Completion,
  type CompletionContext,
  type CompletionResult,
} from '@codemirror/autocomplete';
import { Prec, StateEffect, StateField, type Extension } from '@codemirror/state';
import { type EditorView, keymap, ViewPlugin, type Command } from '@codemirror/view';
import { lineViewsFacet } from './answers.ts';
import type { LineView } from './lineView.ts';

export interface NameHint {
  /** As the engine gives it for its assignment line. */
  readonly name: string;
  /** The value, a space and the unit when there is one. */
  readonly answer: string;
}

export interface NameMatch {
  readonly hint: NameHint;
  /** The matched part of the name. */
  readonly start: number;
  readonly end: number;
}

export interface Match {
  /** Where in the text the typed part that is replaced begins. */
  readonly from: number;
  readonly matches: readonly NameMatch[];
}

const letter = /\p{L}/u;
const letterOrDigit = /[\p{L}\p{N}]/u;

/** A letter or digit of any script, or "_". */
function isWordChar(c: string | undefined): boolean {
  return c !== undefined && (c === '_' || letterOrDigit.test(c));
}

/** A letter of any script, or "_". */
function isWordStart(c: string | undefined): boolean {
  return c !== undefined && (c === '_' || letter.test(c));
}

/** The hints of the lines above line `line` (from 1), nearest first, each name once. */
export function namesAbove(views: readonly LineView[], line: number): NameHint[] {
  const seen = new Set<string>();
  const hints: NameHint[] = [];
  for (let i = Math.min(line - 1, views.length) - 1; i >= 0; i--) {
    const view = views[i] as LineView;
    if (!view.name || !view.answer || seen.has(view.name)) continue;
    seen.add(view.name);
    const { value, unit } = view.answer;
    hints.push({ name: view.name, answer: unit ? `${value} ${unit}` : value });
  }
  return hints;
}

/** Whether no completion may be offered after this text (the text before the caret). */
export function completionBlocked(text: string): boolean {
  if (text.includes('//')) return true;
  let quotes = 0;
  for (const c of text) if (c === '"') quotes++;
  if (quotes % 2 === 1) return true;
  // In a #tag or an @person.
  let i = text.length;
  while (i > 0 && (isWordChar(text[i - 1]) || text[i - 1] === '-')) i--;
  if (text[i - 1] === '#' || text[i - 1] === '@') return true;
  // Inside an open bracket that follows a value: a label.
  let closed = 0;
  for (let k = text.length - 1; k >= 0; k--) {
    const c = text[k];
    if (c === ')') closed++;
    else if (c === '(') {
      if (closed > 0) closed--;
      else {
        const before = text.slice(0, k).trimEnd();
        const last = before[before.length - 1];
        return last !== undefined && (letterOrDigit.test(last) || last === '%' || last === ')');
      }
    }
  }
  return false;
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/** Whether the name stands in the text as a whole, letter case ignored, any run of spaces matching its spaces. */
export function mentionsName(text: string, name: string): boolean {
  const words = name.split(/ +/).filter((w) => w !== '');
  if (words.length === 0) return false;
  const pattern = new RegExp(`(?<![\\p{L}\\p{N}_])${words.map(escapeRegExp).join(' +')}(?![\\p{L}\\p{N}_])`, 'iu');
  return pattern.test(text);
}

/** Where the typed phrase at the end of the text begins, or -1. */
function phraseStart(text: string): number {
  let end = text.length;
  if (text[end - 1] === ' ') end--;
  let at = end;
  let start = -1;
  for (;;) {
    const wordEnd = at;
    while (at > 0 && isWordChar(text[at - 1])) at--;
    if (at === wordEnd) break;
    // The phrase begins at the first letter or "_" of the leftmost word that has one.
    for (let k = at; k < wordEnd; k++)
      if (isWordStart(text[k])) {
        start = k;
        break;
      }
    let gap = at;
    while (gap > 0 && text[gap - 1] === ' ') gap--;
    if (gap === at || gap === 0 || !isWordChar(text[gap - 1])) break;
    at = gap;
  }
  return start;
}

/** The word starts of a phrase or name: its first character and each letter or "_" after a non-word character. */
function wordStarts(text: string): number[] {
  const starts: number[] = [];
  for (let k = 0; k < text.length; k++) {
    if (k === 0 || (isWordStart(text[k]) && !isWordChar(text[k - 1]))) starts.push(k);
  }
  return starts;
}

export function matchNames(text: string, hints: readonly NameHint[]): Match | null {
  if (hints.length === 0 || completionBlocked(text)) return null;
  const start = phraseStart(text);
  if (start < 0) return null;
  const phrase = text.slice(start);
  for (const offset of wordStarts(phrase)) {
    const typed = phrase.slice(offset);
    if (hints.some((hint) => hint.name === typed)) return null;
    const lower = typed.toLowerCase();
    const first: NameMatch[] = [];
    const later: NameMatch[] = [];
    for (const hint of hints) {
      const name = hint.name.toLowerCase();
      if (name.startsWith(lower)) {
        first.push({ hint, start: 0, end: typed.length });
        continue;
      }
      const word = wordStarts(name).find((k) => k > 0 && name.startsWith(lower, k));
      if (word !== undefined) later.push({ hint, start: word, end: word + typed.length });
    }
    if (first.length + later.length === 0) continue;
    const from = start + offset;
    const before = text.slice(0, from);
    const mentioned = (m: NameMatch) => mentionsName(before, m.hint.name);
    // Names the line already mentions go to the end, each group keeping its order.
    const fresh = (group: NameMatch[]) => group.filter((m) => !mentioned(m));
    const again = (group: NameMatch[]) => group.filter(mentioned);
    return { from, matches: [...fresh(first), ...fresh(later), ...again(first), ...again(later)] };
  }
  return null;
}

/** A completion option with the matched part of its label. */
interface NameOption extends Completion {
  readonly matched: readonly [number, number];
}

/** The completion source: the names above the caret that match what is typed. */
export function nameCompletions(context: CompletionContext): CompletionResult | null {
  const { state, pos } = context;
  const line = state.doc.lineAt(pos);
  const hints = namesAbove(state.facet(lineViewsFacet), line.number);
  const match = matchNames(line.text.slice(0, pos - line.from), hints);
  if (!match) return null;
  const options: NameOption[] = match.matches.map(({ hint, start, end }) => ({
    label: hint.name,
    detail: hint.answer,
    apply: hint.name,
    matched: [start, end],
  }));
  return {
    from: line.from + match.from,
    to: pos,
    options,
    filter: false,
    getMatch: (option) => (option as NameOption).matched,
  };
}

// ---------------------------------------------------------------- the list and its keys

const setMoved = StateEffect.define<boolean>();

/** Set by an arrow move in the open list, cleared by every change of the document. */
export const movedField = StateField.define<boolean>({
  create: () => false,
  update(value, tr) {
    for (const effect of tr.effects) if (effect.is(setMoved)) value = effect.value;
    return tr.docChanged ? false : value;
  },
});

const active = (view: EditorView) => completionStatus(view.state) === 'active';

function move(forward: boolean): Command {
  const step = moveCompletionSelection(forward);
  return (view) => {
    if (!active(view) || !step(view)) return false;
    view.dispatch({ effects: setMoved.of(true) });
    return true;
  };
}

/** The keys while the list is open; highest precedence. */
export const completionKeys: Extension = Prec.highest(
  keymap.of([
    { key: 'Tab', run: (view) => active(view) && !view.state.readOnly && acceptCompletion(view) },
    { key: 'ArrowDown', run: move(true) },
    { key: 'ArrowUp', run: move(false) },
    {
      key: 'Enter',
      run: (view) =>
        active(view) && view.state.field(movedField, false) === true && !view.state.readOnly && acceptCompletion(view),
    },
    { key: 'Escape', run: (view) => active(view) && closeCompletion(view) },
  ]),
);

export const footerTexts = Object.freeze({ fill: 'Tab to fill in', choose: '↑↓ to choose' });

/** The two texts under the options, which the list itself has no place for. */
const listFooter = ViewPlugin.fromClass(
  class {
    constructor(readonly view: EditorView) {}

    update() {
      this.view.requestMeasure({
        key: listFooter,
        read: () => null,
        write: () => {
          const list = this.view.dom.querySelector('.cm-tooltip-autocomplete');
          if (!list || list.querySelector('.cm-vorlin-completion-footer')) return;
          for (const [kind, text] of Object.entries(footerTexts)) {
            const footer = document.createElement('div');
            footer.className = `cm-vorlin-completion-footer cm-vorlin-completion-${kind}`;
            footer.textContent = text;
            list.append(footer);
          }
        },
      });
    }
  },
);

export function nameCompletion(): Extension {
  return [
    autocompletion({
      override: [nameCompletions],
      defaultKeymap: false,
      icons: false,
      maxRenderedOptions: 8,
      activateOnTypingDelay: 100,
      interactionDelay: 75,
    }),
    movedField,
    completionKeys,
    listFooter,
  ];
}
