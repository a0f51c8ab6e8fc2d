// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { sheetKeyAction, type SheetKeyEvent } from './useSheetShortcuts.ts';

const input = document.createElement('input');
const page = document.createElement('div');

function key(keyValue: string, mods: Partial<SheetKeyEvent> = {}, target: EventTarget = page): SheetKeyEvent {
  return {
    key: keyValue,
    code: keyValue.length === 1 ? `Key${keyValue.toUpperCase()}` : keyValue,
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    altKey: false,
    defaultPrevented: false,
    target,
    ...mods,
  };
}

const ctrl = { ctrlKey: true };

describe('sheetKeyAction (Ctrl as the Mod key)', () => {
  it.each([
    ['F2', key('F2'), 'rename'],
    ['Ctrl+F2 is no rename', key('F2', ctrl), null],
    ['Ctrl+L', key('l', ctrl), 'lock'],
    ['Ctrl+Shift+L', key('L', { ...ctrl, shiftKey: true }), null],
    ['Ctrl+D', key('d', ctrl), 'duplicate'],
    ['Ctrl+Alt+H, by its key code', key('˙', { ...ctrl, altKey: true, code: 'KeyH' }), 'history'],
    ['Ctrl+Shift+C', key('C', { ...ctrl, shiftKey: true }), 'copy'],
    ['Ctrl+C is the copy of a selection', key('c', ctrl), null],
    ['Ctrl+P', key('p', ctrl), 'print'],
    ['Ctrl+Backspace on the page', key('Backspace', ctrl), 'remove'],
    ['Ctrl+Backspace in a text field', key('Backspace', ctrl, input), null],
    ['D without Ctrl', key('d'), null],
    ['an event already handled', key('d', { ...ctrl, defaultPrevented: true }), null],
  ])('%s', (_name, event, action) => {
    expect(sheetKeyAction(event, false)).toBe(action);
  });

  it('Ctrl+Backspace with the focus in the editor stays a text edit; the other keys act there', () => {
    expect(sheetKeyAction(key('Backspace', ctrl), true)).toBeNull();
    expect(sheetKeyAction(key('l', ctrl), true)).toBe('lock');
  });
});
