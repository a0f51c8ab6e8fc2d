// @vitest-environment jsdom
// The drag regions of the script the shell injects into the app's pages (src/shell/
// page_bridge.js): which presses move the window and which stay the page's own.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { JSDOM } from 'jsdom';
import { describe, expect, it } from 'vitest';

// Tests run from the repository's root.
const source = readFileSync(resolve(process.cwd(), 'src/shell/page_bridge.js'), 'utf8');

const page = `
  <header id="header" data-vorlin-drag-region="true">
    <span id="title">Rent</span>
    <button id="button">Share</button>
    <span id="spacer" data-vorlin-drag-region="true"></span>
  </header>
  <button id="marked-button" data-vorlin-drag-region="true">x</button>
  <a href="#/x"><span id="in-link" data-vorlin-drag-region="true">x</span></a>
  <div id="tab-stop" data-vorlin-drag-region="true" tabindex="0"></div>
  <div id="no-tab-stop" data-vorlin-drag-region="true" tabindex="-1"></div>
  <div id="role-button" data-vorlin-drag-region="true" role="button"></div>
  <div id="editable" data-vorlin-drag-region="true" contenteditable="true"></div>
  <div id="unmarked" data-vorlin-drag-region="false"></div>`;

function pageWithBridge() {
  const dom = new JSDOM(`<!doctype html><body>${page}</body>`, { runScripts: 'outside-only' });
  const posted: string[] = [];
  const w = dom.window as unknown as Window & { webkit: unknown; eval(code: string): unknown };
  w.webkit = {
    messageHandlers: {
      vorlin: {
        postMessage(text: string) {
          posted.push(JSON.parse(text).name);
          return Promise.resolve('{"ok":true,"value":null}');
        },
      },
    },
  };
  w.eval(`(${source})("key", "main", {})`);
  return { dom, posted };
}

describe('drag regions', () => {
  it.each([
    ['a primary press on the marked header', 'header', {}, 'window:start-dragging'],
    ['a double press there', 'header', { detail: 2 }, 'window:toggle-maximize'],
    ['a marked spacer inside the header', 'spacer', {}, 'window:start-dragging'],
    ['the secondary button', 'header', { button: 2 }, null],
    ['a child without the mark', 'title', {}, null],
    ['a button inside the header', 'button', {}, null],
    ['a marked button', 'marked-button', {}, null],
    ['a marked element inside a link', 'in-link', {}, null],
    ['a marked tab stop', 'tab-stop', {}, null],
    ['a marked element out of the tab order', 'no-tab-stop', {}, 'window:start-dragging'],
    ['a marked element with a button role', 'role-button', {}, null],
    ['marked editable text', 'editable', {}, null],
    ['an element marked "false"', 'unmarked', {}, null],
  ])('%s', async (_name, id, init, expected) => {
    const { dom, posted } = pageWithBridge();
    const event = new dom.window.MouseEvent('mousedown', {
      bubbles: true,
      cancelable: true,
      button: 0,
      detail: 1,
      ...init,
    });
    dom.window.document.getElementById(id)!.dispatchEvent(event);
    await new Promise((r) => setTimeout(r, 0));
    expect(posted).toEqual(expected ? [expected] : []);
  });

  it('a press the page already handled is left alone', () => {
    const { dom, posted } = pageWithBridge();
    const header = dom.window.document.getElementById('header')!;
    header.addEventListener('mousedown', (e) => e.preventDefault());
    header.dispatchEvent(new dom.window.MouseEvent('mousedown', { bubbles: true, cancelable: true, detail: 1 }));
    expect(posted).toEqual([]);
  });
});
