import { describe, expect, it } from 'vitest';
import {
  __test,
  activeShortcut,
  formatShortcut,
  hasModKey,
  isMac,
  matchesShortcut,
  shortcutLabel,
  shortcuts,
  shortcutVariant,
  type ShortcutEvent,
  type ShortcutId,
} from './shortcuts.ts';

type Held = 'cmd' | 'ctrl' | 'shift' | 'alt';

function press(key: string, code: string, ...held: Held[]): ShortcutEvent {
  return {
    key,
    code,
    metaKey: held.includes('cmd'),
    ctrlKey: held.includes('ctrl'),
    shiftKey: held.includes('shift'),
    altKey: held.includes('alt'),
  };
}

describe('matchesShortcut', () => {
  // [what, id, on a Mac, elsewhere, event]
  const cases: [string, ShortcutId, boolean, boolean, ShortcutEvent][] = [
    ['Command+K', 'search', true, false, press('k', 'KeyK', 'cmd')],
    ['Control+K', 'search', false, true, press('k', 'KeyK', 'ctrl')],
    ['K alone', 'search', false, false, press('k', 'KeyK')],
    ['Mod+Shift+K (shift not checked)', 'search', true, false, press('K', 'KeyK', 'cmd', 'shift')],
    ['Ctrl+Shift+K (shift not checked)', 'search', false, true, press('K', 'KeyK', 'ctrl', 'shift')],
    ['Command+Control+K (control not given)', 'search', true, true, press('k', 'KeyK', 'cmd', 'ctrl')],
    ['Command+R', 'refreshRates', true, false, press('r', 'KeyR', 'cmd')],
    ['Command+Shift+R', 'refreshRates', false, false, press('R', 'KeyR', 'cmd', 'shift')],
    ['Control+Shift+R', 'refreshRates', false, false, press('R', 'KeyR', 'ctrl', 'shift')],
    ['Command+Shift+L', 'lock', false, false, press('L', 'KeyL', 'cmd', 'shift')],
    ['Command+Option+L', 'lock', false, false, press('¬', 'KeyL', 'cmd', 'alt')],
    ['Control+L', 'lock', false, true, press('l', 'KeyL', 'ctrl')],
    ['Control+Command+S', 'sidebar', true, false, press('s', 'KeyS', 'cmd', 'ctrl')],
    ['Command+S alone', 'sidebar', false, false, press('s', 'KeyS', 'cmd')],
    ['Control+Shift+S', 'sidebar', false, true, press('S', 'KeyS', 'ctrl', 'shift')],
    ['Control+Shift+Command+S', 'sidebar', false, true, press('S', 'KeyS', 'cmd', 'ctrl', 'shift')],
    ['Control+S off a Mac', 'sidebar', false, false, press('s', 'KeyS', 'ctrl')],
    ['Control+Alt+Shift+S', 'sidebar', false, false, press('S', 'KeyS', 'ctrl', 'alt', 'shift')],
    // Option changes the typed character; the physical key still matches.
    ['Option+Command+H', 'history', true, false, press('˙', 'KeyH', 'cmd', 'alt')],
    ['Ctrl+Alt+H', 'history', false, true, press('h', 'KeyH', 'ctrl', 'alt')],
    ['Command+H without Option', 'history', false, false, press('h', 'KeyH', 'cmd')],
    ['key "h" on another physical key', 'history', false, false, press('h', 'KeyJ', 'cmd', 'alt')],
    ['Option+Command+0', 'details', true, false, press('º', 'Digit0', 'cmd', 'alt')],
    ['Ctrl+Alt+0', 'details', false, true, press('0', 'Digit0', 'ctrl', 'alt')],
    ['Ctrl+Alt+0 on the keypad', 'details', false, false, press('0', 'Numpad0', 'ctrl', 'alt')],
    ['Command+Shift+C', 'copyAsText', true, false, press('C', 'KeyC', 'cmd', 'shift')],
    ['Command+C', 'copyAsText', false, false, press('c', 'KeyC', 'cmd')],
    ['Ctrl+Shift+C', 'copyAsText', false, true, press('C', 'KeyC', 'ctrl', 'shift')],
    ['Command+Enter', 'openInNewWindow', true, false, press('Enter', 'Enter', 'cmd')],
    ['Ctrl+Backspace', 'trash', false, true, press('Backspace', 'Backspace', 'ctrl')],
    ['Command+,', 'settings', true, false, press(',', 'Comma', 'cmd')],
    ['Command+A', 'selectAll', true, false, press('a', 'KeyA', 'cmd')],
    ['Command+Option+A', 'selectAll', false, false, press('å', 'KeyA', 'cmd', 'alt')],
    ['Command+Shift+D', 'duplicate', false, false, press('D', 'KeyD', 'cmd', 'shift')],
    ['Ctrl+D', 'duplicate', false, true, press('d', 'KeyD', 'ctrl')],
    ['Ctrl+P', 'print', false, true, press('p', 'KeyP', 'ctrl')],
    ['Ctrl+N', 'newSheet', false, true, press('n', 'KeyN', 'ctrl')],
  ];

  it.each(cases)('%s as %s: Mac %s, elsewhere %s', (_what, id, mac, other, event) => {
    expect(__test.matchesShortcut(event, id, true)).toBe(mac);
    expect(__test.matchesShortcut(event, id, false)).toBe(other);
  });

  it('uses the device flag, which is not a Mac here', () => {
    expect(isMac).toBe(false);
    expect(matchesShortcut(press('k', 'KeyK', 'ctrl'), 'search')).toBe(true);
    expect(matchesShortcut(press('k', 'KeyK', 'cmd'), 'search')).toBe(false);
    expect(hasModKey(press('x', 'KeyX', 'ctrl'))).toBe(true);
    expect(hasModKey(press('x', 'KeyX', 'cmd'))).toBe(false);
  });
});

describe('variants', () => {
  it('gives the other entry only off a Mac, and only where there is one', () => {
    expect(shortcutVariant('sidebar', true)).toBe(shortcuts.sidebar);
    expect(shortcutVariant('sidebar', false)).toBe(shortcuts.sidebar.other);
    expect(shortcutVariant('search', false)).toBe(shortcuts.search);
    expect(activeShortcut('sidebar')).toBe(shortcuts.sidebar.other);
  });

  it.each([
    ['MacIntel', true],
    ['iPhone', true],
    ['iPad', true],
    ['iPod touch', true],
    ['Linux x86_64', false],
    ['Win32', false],
    ['', false],
    [undefined, false],
  ])('platform text %j is a Mac: %s', (text, mac) => {
    expect(__test.macPlatform(text)).toBe(mac);
  });
});

describe('labels', () => {
  // [id, Mac, Mac spaced, elsewhere, elsewhere spaced]
  const labels: [ShortcutId, string, string, string, string][] = [
    ['search', '⌘K', '⌘ K', 'Ctrl+K', 'Ctrl + K'],
    ['newSheet', '⌘N', '⌘ N', 'Ctrl+N', 'Ctrl + N'],
    ['settings', '⌘,', '⌘ ,', 'Ctrl+,', 'Ctrl + ,'],
    ['refreshRates', '⌘R', '⌘ R', 'Ctrl+R', 'Ctrl + R'],
    ['openInNewWindow', '⌘↵', '⌘ ↵', 'Ctrl+Enter', 'Ctrl + Enter'],
    ['selectAll', '⌘A', '⌘ A', 'Ctrl+A', 'Ctrl + A'],
    ['lock', '⌘L', '⌘ L', 'Ctrl+L', 'Ctrl + L'],
    ['duplicate', '⌘D', '⌘ D', 'Ctrl+D', 'Ctrl + D'],
    ['history', '⌥⌘H', '⌥⌘ H', 'Ctrl+Alt+H', 'Ctrl + Alt + H'],
    ['copyAsText', '⇧⌘C', '⇧⌘ C', 'Ctrl+Shift+C', 'Ctrl + Shift + C'],
    ['trash', '⌘⌫', '⌘ ⌫', 'Ctrl+Backspace', 'Ctrl + Backspace'],
    ['print', '⌘P', '⌘ P', 'Ctrl+P', 'Ctrl + P'],
    ['sidebar', '⌃⌘S', '⌃⌘ S', 'Ctrl+Shift+S', 'Ctrl + Shift + S'],
    ['details', '⌥⌘0', '⌥⌘ 0', 'Ctrl+Alt+0', 'Ctrl + Alt + 0'],
  ];

  it('covers every id of the table', () => {
    expect(labels.map(([id]) => id)).toEqual(Object.keys(shortcuts));
  });

  it.each(labels)('%s reads %s / %s on a Mac, %s / %s elsewhere', (id, mac, macSpaced, other, otherSpaced) => {
    expect(__test.shortcutLabel(id, true)).toBe(mac);
    expect(__test.shortcutLabel(id, true, true)).toBe(macSpaced);
    expect(__test.shortcutLabel(id, false)).toBe(other);
    expect(__test.shortcutLabel(id, false, true)).toBe(otherSpaced);
    expect(shortcutLabel(id)).toBe(other);
    expect(shortcutLabel(id, true)).toBe(otherSpaced);
  });

  it('adds nothing for control off a Mac, and keeps a longer key as written', () => {
    expect(formatShortcut({ key: 'Delete', control: true }, false, false)).toBe('Ctrl+Delete');
    expect(formatShortcut({ key: 'Delete', control: true, alt: true, shift: true }, true, false)).toBe('⌃⌥⇧⌘DELETE');
  });
});
