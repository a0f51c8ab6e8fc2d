// The sheet list's selection rules for rows and cards: a click, a double click and a
// checkbox press, over the page's selection and anchor and the visible order.

export interface SheetSelection {
  readonly selected: ReadonlySet<string>;
  /** The sheet last toggled into or out of the selection. */
  readonly anchor: string | null;
}

export type ClickOutcome =
  | { readonly kind: 'open'; readonly id: string }
  | { readonly kind: 'select'; readonly selection: SheetSelection }
  | { readonly kind: 'none' };

export interface ClickKeys {
  readonly shift: boolean;
  /** `hasModKey`: Command on a Mac, Control elsewhere. */
  readonly mod: boolean;
}

/** A checkbox press: the sheet in or out of the selection, and the anchor. */
export function toggleSheet(selection: SheetSelection, id: string): SheetSelection {
  const selected = new Set(selection.selected);
  if (!selected.delete(id)) selected.add(id);
  return { selected, anchor: id };
}

/**
 * A click on a row or card. Shift with the anchor in the visible order adds the range from
 * it to the clicked sheet (the anchor stays); Mod, or a selection, toggles the sheet;
 * otherwise the sheet opens.
 */
export function clickRule(
  selection: SheetSelection,
  order: readonly string[],
  id: string,
  keys: ClickKeys,
): ClickOutcome {
  const from = selection.anchor === null ? -1 : order.indexOf(selection.anchor);
  const to = order.indexOf(id);
  if (keys.shift && from >= 0 && to >= 0) {
    const selected = new Set(selection.selected);
    for (const each of order.slice(Math.min(from, to), Math.max(from, to) + 1)) selected.add(each);
    return { kind: 'select', selection: { selected, anchor: selection.anchor } };
  }
  if (keys.mod || selection.selected.size > 0) return { kind: 'select', selection: toggleSheet(selection, id) };
  return { kind: 'open', id };
}

/** A double click opens the sheet only while a selection exists (the first click already opened it otherwise). */
export function doubleClickRule(selection: SheetSelection, id: string): ClickOutcome {
  return selection.selected.size > 0 ? { kind: 'open', id } : { kind: 'none' };
}
