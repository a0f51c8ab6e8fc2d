// The context-menu rule of a desktop page: right-clicking plain text or empty space opens no
// menu (a web page's menu would offer reloading and the like); text fields, editable text
// and selected text keep the system's menu, and a print page is never touched.

/** Whether the context menu of this event is the system's to show. */
export function keepsContextMenu(event: MouseEvent, selection: Selection | null): boolean {
  if (event.defaultPrevented) return true;
  const target = event.target;
  if (target instanceof Element) {
    if (target.closest('input, textarea')) return true;
    if (target instanceof HTMLElement && target.isContentEditable) return true;
    if (target.closest('[contenteditable]:not([contenteditable="false"])')) return true;
  }
  return selection !== null && !selection.isCollapsed && selection.toString() !== '';
}

/**
 * Installs the rule, unless the page's address named the print page when it loaded.
 * Gives a function that removes it.
 */
export function installContextMenuRule(win: Window = window): () => void {
  if (win.location.hash.startsWith('#/print')) return () => {};
  const onContextMenu = (event: MouseEvent): void => {
    if (!keepsContextMenu(event, win.getSelection())) event.preventDefault();
  };
  win.addEventListener('contextmenu', onContextMenu);
  return () => win.removeEventListener('contextmenu', onContextMenu);
}
