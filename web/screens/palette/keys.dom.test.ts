// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { paletteKeyAction, type PaletteKeyEvent } from './keys.ts';

function key(init: Partial<PaletteKeyEvent> & { key: string }, target: EventTarget = document.body): PaletteKeyEvent {
  return { code: '', metaKey: false, ctrlKey: false, shiftKey: false, altKey: false, target, ...init };
}

const closed = { open: false, path: '/sheets' };

describe('paletteKeyAction (not a Mac: Ctrl is the Mod key)', () => {
  const field = document.createElement('input');
  it.each([
    ['Ctrl+K', key({ key: 'k', ctrlKey: true }), closed, 'toggle'],
    ['Ctrl+Shift+K', key({ key: 'K', ctrlKey: true, shiftKey: true }), { open: true, path: '/' }, 'toggle'],
    ['Ctrl+K in a field', key({ key: 'k', ctrlKey: true }, field), closed, 'toggle'],
    ['Ctrl+N', key({ key: 'n', ctrlKey: true }), closed, 'newSheet'],
    ['Ctrl+R', key({ key: 'r', ctrlKey: true }), closed, 'refreshRates'],
    ['Ctrl+Shift+R', key({ key: 'R', ctrlKey: true, shiftKey: true }), closed, null],
    ['Ctrl+P on the list', key({ key: 'p', ctrlKey: true }), closed, 'swallow'],
    ['Ctrl+P on a sheet page', key({ key: 'p', ctrlKey: true }), { open: false, path: '/sheets/abc' }, null],
    ['C', key({ key: 'c' }), closed, 'newSheet'],
    ['Shift+C', key({ key: 'C', shiftKey: true }), closed, 'newSheet'],
    ['C with the palette open', key({ key: 'c' }), { open: true, path: '/sheets' }, null],
    ['C in a field', key({ key: 'c' }, field), closed, null],
    ['Alt+C', key({ key: 'c', altKey: true }), closed, null],
    ['Ctrl+C', key({ key: 'c', ctrlKey: true }), closed, null],
    ['Meta+C', key({ key: 'c', metaKey: true }), closed, null],
    ['K', key({ key: 'k' }), closed, null],
  ])('%s', (_what, event, state, action) => {
    expect(paletteKeyAction(event, state)).toBe(action);
  });
});
