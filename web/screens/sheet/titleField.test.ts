import { expect, it } from 'vitest';
import { mapPosition } from './titleField.ts';

it.each([
  // A remote change before the caret shifts it; after it, the caret stays.
  ['Rent', 'My Rent', 4, 7],
  ['Rent', 'Rent 2024', 2, 2],
  ['Rent', 'Rent 2024', 4, 4],
  ['Trip costs', 'Trip', 10, 4],
  ['Trip costs', 'costs', 10, 5],
  ['Trip costs', 'Trip costs', 6, 6],
  // Inside what was replaced: the end of the replacement.
  ['abcdef', 'abXYef', 3, 4],
  // The field's 201 typed units cut to the stored 200.
  ['a'.repeat(200) + 'b', 'a'.repeat(200), 201, 200],
  ['aaXaa', 'aaXa', 3, 3],
])('%j → %j moves %i to %i', (before, after, position, moved) => {
  expect(mapPosition(before, after, position)).toBe(moved);
});
