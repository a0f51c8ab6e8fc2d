// @vitest-environment jsdom
// The editor look kept on the device: what a stored value reads as, and a write.
import { beforeEach, describe, expect, it, vi } from 'vitest';

async function freshStore() {
  vi.resetModules();
  return import('./editorLook.ts');
}

beforeEach(() => localStorage.clear());

describe('the editor look', () => {
  it.each<[string | null, [boolean, boolean, boolean]]>([
    [null, [true, false, false]],
    ['{"minimap": true}', [true, false, true]],
    ['{"currentLine": false, "lineNumbers": true}', [false, true, false]],
    ['{"minimap": "yes", "lineNumbers": 1, "currentLine": null}', [true, false, false]],
    ['not json', [true, false, false]],
    ['[true, true, true]', [true, false, false]],
  ])('stored %s reads as current line, line numbers, minimap = %j', async (stored, expected) => {
    if (stored !== null) localStorage.setItem('vorlin.editorLook', stored);
    const { EditorLookStore } = await freshStore();
    const look = EditorLookStore.get();
    expect([look.currentLine, look.lineNumbers, look.minimap]).toEqual(expected);
  });

  it('merges a change, stores the whole record and tells this window; another window’s write is read again', async () => {
    localStorage.setItem('vorlin.editorLook', '{"lineNumbers": true, "extra": 5}');
    const { EditorLookStore, setEditorLook } = await freshStore();
    const heard = vi.fn();
    EditorLookStore.subscribe(heard);
    setEditorLook({ minimap: true });
    expect(JSON.parse(localStorage.getItem('vorlin.editorLook')!)).toEqual({
      currentLine: true,
      lineNumbers: true,
      minimap: true,
    });
    expect(heard).toHaveBeenCalledTimes(1);
    localStorage.setItem('vorlin.editorLook', '{"currentLine": false}');
    window.dispatchEvent(new StorageEvent('storage', { key: 'vorlin.editorLook' }));
    expect(EditorLookStore.get()).toEqual({ currentLine: false, lineNumbers: false, minimap: false });
    expect(heard).toHaveBeenCalledTimes(2);
  });
});
