// How the title field takes a title it did not type itself: its caret and selection stay
// where they were in the text, shifted by what changed before them.

/** Where a position of `before` lands in `after`: before the change it stays, after it moves by the growth, inside it goes to the change's end. */
export function mapPosition(before: string, after: string, position: number): number {
  let start = 0;
  const shorter = Math.min(before.length, after.length);
  while (start < shorter && before[start] === after[start]) start += 1;
  let end = 0;
  while (end < shorter - start && before[before.length - 1 - end] === after[after.length - 1 - end]) end += 1;
  if (position <= start) return Math.min(position, after.length);
  if (position >= before.length - end) return Math.min(after.length, position + after.length - before.length);
  return after.length - end;
}

/** Puts `title` into the field unless it holds it already, keeping its selection. */
export function takeTitle(field: HTMLInputElement, title: string): void {
  const before = field.value;
  if (before === title) return;
  const focused = field.ownerDocument.activeElement === field;
  const start = field.selectionStart ?? before.length;
  const end = field.selectionEnd ?? start;
  const direction = field.selectionDirection ?? 'none';
  field.value = title;
  if (focused) field.setSelectionRange(mapPosition(before, title, start), mapPosition(before, title, end), direction);
}
