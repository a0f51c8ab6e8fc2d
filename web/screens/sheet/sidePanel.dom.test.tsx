// @vitest-environment jsdom
// The side panel's stored state, its drag rules and the details shortcut.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { readSidePanel, sidePanelKey, useSidePanel } from './sidePanel.ts';

beforeEach(() => localStorage.clear());

describe('reading the stored state', () => {
  it.each([
    [null, { width: 300, open: true }],
    ['{"width":1000,"open":true}', { width: 440, open: true }],
    ['{"width":0,"open":false}', { width: 300, open: false }],
    ['{"width":100}', { width: 240, open: true }],
    ['{"width":301.6,"open":true}', { width: 302, open: true }],
    ['{"open":false}', { width: 300, open: false }],
    ['not json', { width: 300, open: true }],
    ['{"width":"wide","open":false}', { width: 300, open: true }],
    ['[1,2]', { width: 300, open: true }],
  ])('%j reads as %j', (stored, state) => {
    if (stored !== null) localStorage.setItem(sidePanelKey, stored);
    expect(readSidePanel()).toEqual(state);
  });
});

function Probe() {
  const panel = useSidePanel();
  return (
    <div>
      <output data-testid="state">{`${panel.width} ${panel.open}`}</output>
      <button type="button" onClick={panel.toggle}>
        toggle
      </button>
      <div data-testid="edge" {...panel.edge} />
    </div>
  );
}

const shown = () => screen.getByTestId('state').textContent;
const stored = () => JSON.parse(localStorage.getItem(sidePanelKey) ?? 'null');

/** A drag on the edge from x 1000 to `to`, each point a move. */
function drag(to: number[]): void {
  const edge = screen.getByTestId('edge');
  fireEvent.pointerDown(edge, { button: 0, pointerId: 1, clientX: 1000 });
  for (const x of to) fireEvent.pointerMove(edge, { pointerId: 1, clientX: x });
}

describe('the edge', () => {
  it('dragging to a computed 179 shows 240, closes on release and reopens at the old width', () => {
    localStorage.setItem(sidePanelKey, '{"width":320,"open":true}');
    render(<Probe />);
    drag([1100, 1141]);
    expect(shown()).toBe('240 true');
    expect(document.body.style.cursor).toBe('col-resize');
    expect(stored()).toEqual({ width: 320, open: true });
    fireEvent.pointerUp(screen.getByTestId('edge'), { pointerId: 1 });
    expect([shown(), document.body.style.cursor, document.body.style.userSelect]).toEqual(['320 false', '', '']);
    expect(stored()).toEqual({ width: 320, open: false });
    fireEvent.click(screen.getByText('toggle'));
    expect(shown()).toBe('320 true');
  });

  it('dragging left widens up to 440; the lost capture ends the drag like a release', () => {
    render(<Probe />);
    drag([900, 500]);
    expect(shown()).toBe('440 true');
    fireEvent.lostPointerCapture(screen.getByTestId('edge'), { pointerId: 1 });
    expect(stored()).toEqual({ width: 440, open: true });
    drag([1030.4]);
    fireEvent.pointerUp(screen.getByTestId('edge'), { pointerId: 1 });
    expect(stored()).toEqual({ width: 410, open: true });
  });

  it('a press without movement stores the start width open; a double click resets to 300', () => {
    localStorage.setItem(sidePanelKey, '{"width":260,"open":true}');
    render(<Probe />);
    drag([]);
    fireEvent.pointerUp(screen.getByTestId('edge'), { pointerId: 1 });
    expect(stored()).toEqual({ width: 260, open: true });
    fireEvent.pointerDown(screen.getByTestId('edge'), { button: 2, pointerId: 2, clientX: 10 });
    fireEvent.pointerMove(screen.getByTestId('edge'), { pointerId: 2, clientX: 900 });
    expect(shown()).toBe('260 true');
    fireEvent.doubleClick(screen.getByTestId('edge'));
    expect([shown(), stored()]).toEqual(['300 true', { width: 300, open: true }]);
  });
});

it('Ctrl+Alt+0 flips and stores the open state, and is consumed', () => {
  render(<Probe />);
  const press = () => {
    const event = new KeyboardEvent('keydown', {
      code: 'Digit0',
      key: '0',
      ctrlKey: true,
      altKey: true,
      cancelable: true,
    });
    act(() => void window.dispatchEvent(event));
    return event.defaultPrevented;
  };
  expect(press()).toBe(true);
  expect([shown(), stored()]).toEqual(['300 false', { width: 300, open: false }]);
  press();
  expect(shown()).toBe('300 true');
});
