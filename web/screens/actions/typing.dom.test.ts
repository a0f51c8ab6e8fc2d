// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { isTypingTarget } from './typing.ts';

afterEach(() => {
  document.body.innerHTML = '';
});

/** The element marked data-t in the markup, or its text when text is asked for. */
function target(markup: string, text = false): EventTarget {
  document.body.innerHTML = markup;
  const element = document.querySelector('[data-t]')!;
  return text ? element.firstChild! : element;
}

describe('isTypingTarget', () => {
  it.each([
    ['an input', '<input data-t>', true],
    ['a checkbox input', '<input type="checkbox" data-t>', true],
    ['a text area', '<textarea data-t></textarea>', true],
    ['editable content', '<div contenteditable="true"><p data-t>x</p></div>', true],
    ['bare contenteditable', '<div contenteditable data-t>x</div>', true],
    ['plain-text editable content', '<div contenteditable="plaintext-only" data-t>x</div>', true],
    [
      'a part switched off inside editable content',
      '<div contenteditable><b contenteditable="false" data-t>x</b></div>',
      false,
    ],
    [
      'inside the sheet editor',
      '<div class="cm-editor"><div class="cm-content"><span data-t>x</span></div></div>',
      true,
    ],
    ['a button', '<button data-t>Go</button>', false],
    ['a plain row', '<div role="row" data-t>x</div>', false],
  ])('%s: %s', (_what, markup, typing) => {
    expect(isTypingTarget(target(markup))).toBe(typing);
  });

  it('looks from a text node to its element', () => {
    expect(isTypingTarget(target('<div class="cm-editor"><span data-t>text</span></div>', true))).toBe(true);
  });

  it('takes the window, the document and nothing as no typing target', () => {
    expect(isTypingTarget(window)).toBe(false);
    expect(isTypingTarget(document)).toBe(false);
    expect(isTypingTarget(null)).toBe(false);
  });
});
