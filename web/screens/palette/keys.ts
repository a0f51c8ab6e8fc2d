// The palette's window keys: the first rule that applies decides.
import { isTypingTarget } from '../actions/typing.ts';
import { matchesShortcut, type ShortcutEvent } from '../shortcuts.ts';

export type PaletteKeyAction = 'toggle' | 'newSheet' | 'refreshRates' | 'swallow';

export interface PaletteKeyState {
  readonly open: boolean;
  readonly path: string;
}

export type PaletteKeyEvent = ShortcutEvent & Pick<KeyboardEvent, 'target'>;

/** C alone (Shift allowed), away from where the user types, with the palette closed. */
function bareC(event: PaletteKeyEvent, open: boolean): boolean {
  if (event.metaKey || event.ctrlKey || event.altKey) return false;
  return event.key.toLowerCase() === 'c' && !isTypingTarget(event.target) && !open;
}

/** What a key-down on the window does, or none; a handled key has its default prevented. */
export function paletteKeyAction(event: PaletteKeyEvent, state: PaletteKeyState): PaletteKeyAction | null {
  if (matchesShortcut(event, 'search')) return 'toggle';
  if (matchesShortcut(event, 'newSheet')) return 'newSheet';
  if (matchesShortcut(event, 'refreshRates')) return 'refreshRates';
  // The web view's own printing is suppressed; a sheet page prints on its own.
  if (matchesShortcut(event, 'print') && !state.path.startsWith('/sheets/')) return 'swallow';
  if (bareC(event, state.open)) return 'newSheet';
  return null;
}
