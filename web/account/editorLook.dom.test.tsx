// @vitest-environment jsdom
// The device's editor look: defaults overlaid with what is stored, stored on every change,
// and following another window's change through the storage event.
import { act, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { editorLookDefaults, editorLookKey, readEditorLook, setEditorLook, useEditorLook } from './editorLook.ts';

beforeEach(() => localStorage.clear());

describe('readEditorLook', () => {
  it.each([
    [null, editorLookDefaults],
    ['{"minimap":true}', { currentLine: true, lineNumbers: false, minimap: true }],
    ['{"currentLine":false,"lineNumbers":true}', { currentLine: false, lineNumbers: true, minimap: false }],
    ['{"minimap":"yes"}', editorLookDefaults],
    ['not json', editorLookDefaults],
    ['7', editorLookDefaults],
  ])('%j gives %j', (stored, look) => {
    if (stored !== null) localStorage.setItem(editorLookKey, stored);
    expect(readEditorLook()).toEqual(look);
  });
});

function Probe() {
  const look = useEditorLook();
  return <output data-testid="look">{JSON.stringify(look)}</output>;
}

it('a change is stored whole and drawn; another window’s write is followed', () => {
  render(<Probe />);
  act(() => setEditorLook({ lineNumbers: true }));
  expect(JSON.parse(localStorage.getItem(editorLookKey) ?? '')).toEqual({
    currentLine: true,
    lineNumbers: true,
    minimap: false,
  });
  expect(JSON.parse(screen.getByTestId('look').textContent ?? '')).toMatchObject({ lineNumbers: true });

  localStorage.setItem(editorLookKey, '{"minimap":true}');
  act(() => void window.dispatchEvent(new StorageEvent('storage', { key: editorLookKey })));
  expect(JSON.parse(screen.getByTestId('look').textContent ?? '')).toEqual({
    currentLine: true,
    lineNumbers: false,
    minimap: true,
  });
  // Other keys leave it alone.
  localStorage.setItem(editorLookKey, '{"currentLine":false}');
  act(() => void window.dispatchEvent(new StorageEvent('storage', { key: 'vorlin.look' })));
  expect(JSON.parse(screen.getByTestId('look').textContent ?? '')).toMatchObject({ currentLine: true });
});
