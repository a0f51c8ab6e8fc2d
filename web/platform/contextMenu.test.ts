// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { installContextMenuRule } from './contextMenu.ts';

const page = `
  <p id="text">Rent 1,200</p>
  <input id="field" value="Rent">
  <textarea id="area">Rent</textarea>
  <div contenteditable="true"><span id="editor">rent × 12</span></div>
  <div contenteditable="false"><span id="frozen">fixed</span></div>
  <button id="button">Share</button>`;

let remove: () => void = () => {};
afterEach(() => {
  remove();
  window.getSelection()?.removeAllRanges();
  window.location.hash = '';
});

function rightClick(id: string): boolean {
  const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 });
  document.getElementById(id)!.dispatchEvent(event);
  return event.defaultPrevented; // true: no menu opens
}

function select(id: string): void {
  const range = document.createRange();
  range.selectNodeContents(document.getElementById(id)!);
  window.getSelection()!.addRange(range);
}

describe('context-menu rule', () => {
  it.each([
    ['plain text, nothing selected', 'text', false, true],
    ['plain text with text selected', 'text', true, false],
    ['an input field', 'field', false, false],
    ['a text area', 'area', false, false],
    ['inside editable text (the editor)', 'editor', false, false],
    ['inside text marked not editable', 'frozen', false, true],
    ['a button', 'button', false, true],
  ])('%s', (_name, id, selected, suppressed) => {
    document.body.innerHTML = page;
    remove = installContextMenuRule(window);
    if (selected) select(id);
    expect(rightClick(id)).toBe(suppressed);
  });

  it('leaves an event alone whose default was already prevented', () => {
    document.body.innerHTML = page;
    remove = installContextMenuRule(window);
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    event.preventDefault();
    document.getElementById('text')!.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });

  it('never suppresses the menu of a page loaded as the print page', () => {
    document.body.innerHTML = page;
    window.location.hash = '#/print/pdf-lx3k9b';
    remove = installContextMenuRule(window);
    expect(rightClick('text')).toBe(false);
  });
});
