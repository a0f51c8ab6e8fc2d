// The keys that let the caret leave the editor upwards into the sheet's title field.
import { Prec, type Extension } from '@codemirror/state';
import { keymap, type EditorView } from '@codemirror/view';

/** Whether the caret is an empty selection on the first row on screen of line 1. */
export function onFirstRow(view: EditorView): boolean {
  const { main } = view.state.selection;
  if (!main.empty || view.state.doc.lineAt(main.head).number !== 1) return false;
  return view.moveToLineBoundary(main, false, true).head === 0;
}

/** ArrowUp on the first row and Backspace on an empty first line call `onExit`. */
export function toTitleKeys(onExit: () => void): Extension {
  return Prec.high(
    keymap.of([
      {
        key: 'ArrowUp',
        run: (view) => {
          if (!onFirstRow(view)) return false;
          onExit();
          return true;
        },
      },
      {
        key: 'Backspace',
        run: (view) => {
          const { state } = view;
          const { main } = state.selection;
          if (!main.empty || main.head !== 0 || state.doc.line(1).length !== 0) return false;
          // The empty first line goes, so that the title sits right above the text.
          if (state.doc.lines > 1 && !state.readOnly)
            view.dispatch({ changes: { from: 0, to: 1 }, userEvent: 'delete.backward' });
          onExit();
          return true;
        },
      },
    ]),
  );
}
