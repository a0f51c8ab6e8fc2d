// The sheet page's keys. They act with the caret in the editor too (the editor binds none of
// them), except Mod+Backspace, which stays a text edit wherever the user types.
import { useEffect, useRef } from 'react';
import type { SheetDoc } from '../../../sync/doc/sheetDoc.ts';
import type { SheetListItem } from '../../../sync/types.ts';
import { isTypingTarget } from '../../actions/typing.ts';
import { matchesShortcut, type ShortcutEvent } from '../../shortcuts.ts';
import { useSheetActions, type SheetActions } from './useSheetActions.ts';

export type SheetKey = 'rename' | 'lock' | 'duplicate' | 'history' | 'copy' | 'print' | 'remove';

/** Whether the focus is inside a sheet editor. */
export function editorHasFocus(): boolean {
  const focused = document.activeElement;
  return focused instanceof Element && focused.closest('.cm-editor') !== null;
}

export type SheetKeyEvent = ShortcutEvent & Pick<KeyboardEvent, 'target' | 'defaultPrevented'>;

/** What a key-down on the sheet page does, in the order of the tests; none leaves the key alone. */
export function sheetKeyAction(event: SheetKeyEvent, editorFocused: boolean): SheetKey | null {
  if (event.defaultPrevented) return null;
  if (event.key === 'F2' && !event.ctrlKey && !event.metaKey && !event.altKey) return 'rename';
  if (matchesShortcut(event, 'lock')) return 'lock';
  if (matchesShortcut(event, 'duplicate')) return 'duplicate';
  if (matchesShortcut(event, 'history')) return 'history';
  if (matchesShortcut(event, 'copyAsText')) return 'copy';
  if (matchesShortcut(event, 'print')) return 'print';
  if (matchesShortcut(event, 'trash') && !isTypingTarget(event.target) && !editorFocused) return 'remove';
  return null;
}

function run(key: SheetKey, actions: SheetActions, onRename: () => void): void {
  if (key === 'rename') onRename();
  else if (key === 'lock') actions.toggleLock();
  else if (key === 'duplicate') void actions.duplicate();
  else if (key === 'history') actions.history();
  else if (key === 'copy') void actions.copy();
  else if (key === 'print') void actions.print();
  else actions.remove();
}

/** Installs the sheet page's keys on the window while the page is shown. */
export function useSheetShortcuts(
  sheet: SheetListItem | null | undefined,
  doc: SheetDoc | null | undefined,
  onRename: () => void,
): void {
  const actions = useSheetActions(sheet, doc);
  const latest = useRef({ actions, onRename });
  useEffect(() => {
    latest.current = { actions, onRename };
  });
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const key = sheetKeyAction(event, editorHasFocus());
      if (key === null) return;
      event.preventDefault();
      // A held key acts once: a held Mod+D would make a copy per repeat.
      if (event.repeat) return;
      run(key, latest.current.actions, latest.current.onRename);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);
}
