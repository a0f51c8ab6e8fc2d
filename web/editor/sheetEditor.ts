// The editor of one sheet: plain text, one calculation per line, bound to the shared text
// "body" of the sheet's document with an undo history of its own edits, other people's
// carets, the answers beside the lines and this device's look.
import { defaultKeymap, history, historyKeymap, redo as historyRedo, undo as historyUndo } from '@codemirror/commands';
import {
  Compartment,
  EditorSelection,
  EditorState,
  Transaction,
  type Extension,
  type StateCommand,
} from '@codemirror/state';
import {
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
  placeholder,
} from '@codemirror/view';
import { yCollab, yUndoManagerKeymap } from 'y-codemirror.next';
import * as Y from 'yjs';
import { sheetBody, type SheetDoc } from '../sync/doc/sheetDoc.ts';
import type { PresenceStore } from '../sync/live/presence.ts';
import { answersExtension, peopleFacet, refreshEffect, type EvaluateLines, type PersonColors } from './answers.ts';
import { remoteCarets } from './remoteCarets.ts';
import { editorTheme } from './theme.ts';

export interface EditorLook {
  readonly currentLine: boolean;
  readonly lineNumbers: boolean;
  /** Read by the sheet screen (whether it shows the minimap); the editor ignores it. */
  readonly minimap?: boolean;
}

export const defaultEditorLook: EditorLook = Object.freeze({ currentLine: true, lineNumbers: false, minimap: false });

export interface SheetEditorOptions {
  parent: HTMLElement;
  /** The initial text when no document is given. */
  text?: string;
  /** The sheet's shared document: the editor edits its "body". */
  doc?: SheetDoc;
  /** The open sheet's presence: others' carets are drawn, this editor's selection published. */
  awareness?: PresenceStore;
  evaluate: EvaluateLines;
  placeholder?: string;
  readOnly?: boolean;
  look?: EditorLook;
  people?: PersonColors;
  /** After every update that changed the document, the geometry or the stretch on screen. */
  onLayout?: () => void;
  extensions?: Extension[];
}

export interface SheetEditor {
  readonly view: EditorView;
  setReadOnly(readOnly: boolean): void;
  setPeople(people: PersonColors): void;
  setLook(look: EditorLook): void;
  /** Evaluates the document again now, with the evaluator's current options. */
  refresh(): void;
  undo(): void;
  redo(): void;
  /** Removes the editor, detaches it from the shared text and the presence, and drops its history. */
  destroy(): void;
}

/** The most lines a user's edit may grow a sheet to. */
export const lineLimit = 10_000;

/**
 * Drops a user's edit that would grow the sheet past the limit. Changes from other people,
 * other windows and the shared history carry no user event and are never limited.
 */
export const lineLimitFilter = EditorState.transactionFilter.of((tr) => {
  if (
    tr.docChanged &&
    tr.annotation(Transaction.userEvent) !== undefined &&
    tr.newDoc.lines > lineLimit &&
    tr.newDoc.lines > tr.startState.doc.lines
  )
    return [];
  return tr;
});

/** A new line that keeps the current line's leading white space as it is (tabs stay tabs). */
export const insertNewlineKeepIndent: StateCommand = ({ state, dispatch }) => {
  if (state.readOnly) return false;
  const changes = state.changeByRange((range) => {
    const line = state.doc.lineAt(range.from);
    const lead = /^\s*/.exec(line.text)?.[0] ?? '';
    const indent = lead.slice(0, Math.max(0, range.from - line.from));
    const insert = `\n${indent}`;
    return {
      changes: { from: range.from, to: range.to, insert },
      range: EditorSelection.cursor(range.from + insert.length),
    };
  });
  dispatch(state.update(changes, { scrollIntoView: true, userEvent: 'input' }));
  return true;
};

/** Pasted and dropped text with its line breaks as line feeds: what the user sees is what peers get. */
export function normalizeLineBreaks(text: string): string {
  return text.replace(/\r\n?/g, '\n');
}

export function lookExtension(look: EditorLook): Extension {
  const parts: Extension[] = [];
  if (look.lineNumbers) {
    parts.push(lineNumbers(), EditorView.editorAttributes.of({ class: 'cm-vorlin-numbered' }));
    if (look.currentLine) parts.push(highlightActiveLineGutter());
  }
  if (look.currentLine) parts.push(highlightActiveLine());
  return parts;
}

function readOnlyExtension(readOnly: boolean): Extension {
  return [EditorState.readOnly.of(readOnly), EditorView.editable.of(!readOnly)];
}

export function createSheetEditor(options: SheetEditorOptions): SheetEditor {
  const readOnly = new Compartment();
  const people = new Compartment();
  const look = new Compartment();
  const { doc, awareness } = options;
  const body = doc ? sheetBody(doc) : null;
  // Over "body" alone, with the library's defaults: the binding's own changes and changes
  // made here without an origin; changes within 500 ms form one step.
  const undoManager = body ? new Y.UndoManager(body) : null;
  const sharedUndo = yUndoManagerKeymap[0]!.run as StateCommand;
  const sharedRedo = yUndoManagerKeymap[2]!.run as StateCommand;

  const historyPart: Extension =
    body && undoManager
      ? [yCollab(body, null, { undoManager }), keymap.of(yUndoManagerKeymap)]
      : [history(), keymap.of(historyKeymap)];

  const extensions: Extension[] = [
    // Required: by default CodeMirror also breaks lines at CR and CRLF, one position each,
    // while the shared text counts "\r\n" as two; one CRLF from elsewhere would shift every
    // later position.
    EditorState.lineSeparator.of('\n'),
    EditorView.clipboardInputFilter.of(normalizeLineBreaks),
    historyPart,
    keymap.of([{ key: 'Enter', run: insertNewlineKeepIndent }, ...defaultKeymap]),
    EditorView.lineWrapping,
    look.of(lookExtension(options.look ?? defaultEditorLook)),
    placeholder(options.placeholder ?? ''),
    people.of(peopleFacet.of(options.people ?? {})),
    answersExtension(options.evaluate),
    editorTheme,
    lineLimitFilter,
    readOnly.of(readOnlyExtension(options.readOnly ?? false)),
  ];
  if (body && awareness) extensions.push(remoteCarets(body, awareness));
  const { onLayout } = options;
  if (onLayout)
    extensions.push(
      EditorView.updateListener.of((update) => {
        if (update.docChanged || update.geometryChanged || update.viewportChanged) onLayout();
      }),
    );
  extensions.push(options.extensions ?? []);

  const view = new EditorView({
    parent: options.parent,
    state: EditorState.create({ doc: body ? body.toString() : (options.text ?? ''), extensions }),
  });

  return {
    view,
    setReadOnly: (flag) => view.dispatch({ effects: readOnly.reconfigure(readOnlyExtension(flag)) }),
    setPeople: (colors) => view.dispatch({ effects: people.reconfigure(peopleFacet.of(colors)) }),
    setLook: (next) => view.dispatch({ effects: look.reconfigure(lookExtension(next)) }),
    refresh: () => view.dispatch({ effects: refreshEffect.of(null) }),
    undo: () => void (undoManager ? sharedUndo(view) : historyUndo(view)),
    redo: () => void (undoManager ? sharedRedo(view) : historyRedo(view)),
    destroy() {
      if (awareness && awareness.getLocalState() !== null) awareness.setLocalStateField('cursor', null);
      view.destroy();
      undoManager?.destroy();
    },
  };
}
