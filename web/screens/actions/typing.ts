// Whether a key event's target is where the user types, so that single-key and page
// shortcuts leave it alone.

/** The element's own editability: the nearest "contenteditable" attribute decides. */
function insideEditableContent(element: Element): boolean {
  if ((element as HTMLElement).isContentEditable === true) return true;
  const holder = element.closest('[contenteditable]');
  if (!holder) return false;
  const value = holder.getAttribute('contenteditable')!.toLowerCase();
  return value === '' || value === 'true' || value === 'plaintext-only';
}

/** An input or text area, editable content, or anything inside the sheet editor. */
export function isTypingTarget(target: EventTarget | null | undefined): boolean {
  if (!(target instanceof Node)) return false;
  const element = target instanceof Element ? target : target.parentElement;
  if (!element) return false;
  const tag = element.tagName.toLowerCase();
  if (tag === 'input' || tag === 'textarea') return true;
  return insideEditableContent(element) || element.closest('.cm-editor') !== null;
}
