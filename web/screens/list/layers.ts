// Whether a menu or a dialog is open anywhere in the window: page keys stand back while one is.

/** Radix marks the content of an open menu, dialog or popover with its role and data-state="open". */
const openLayer = ['menu', 'dialog', 'alertdialog'].map((role) => `[role="${role}"][data-state="open"]`).join(', ');

export function anyLayerOpen(root: ParentNode = document): boolean {
  return root.querySelector(openLayer) !== null;
}
