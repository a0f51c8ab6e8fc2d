// @vitest-environment jsdom
// The welcome animation as drawn: one tick every 70 ms, and standing still with reduced motion.
import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { WelcomeDemo } from './WelcomeDemo.tsx';

function systemAsksForReducedMotion(reduce: boolean) {
  vi.spyOn(window, 'matchMedia').mockImplementation(
    (query: string) =>
      ({
        media: query,
        matches: reduce && query.includes('prefers-reduced-motion: reduce'),
        addEventListener() {},
        removeEventListener() {},
      }) as unknown as MediaQueryList,
  );
}

function rows(container: HTMLElement) {
  return [...container.querySelectorAll<HTMLElement>('.welcome-demo-row')];
}

/** The active row: its text, whether its caret shows (and whose) and whether its answer shows. */
function active(container: HTMLElement) {
  const row = rows(container).find((r) => r.dataset.active !== undefined)!;
  const caret = row.querySelector('[data-caret]');
  const text = row.querySelector('.welcome-demo-text')!.textContent!;
  return {
    index: rows(container).indexOf(row),
    text: caret ? text.slice(0, text.length - caret.textContent!.length) : text,
    caret: caret?.textContent ?? null,
    answer: row.querySelector<HTMLElement>('.welcome-demo-answer')!.dataset.shown !== undefined,
  };
}

const ticks = (n: number) => act(() => vi.advanceTimersByTime(70 * n));

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('WelcomeDemo', () => {
  it('draws every row of the sample sheet, hidden from assistive technology', () => {
    systemAsksForReducedMotion(false);
    const { container } = render(<WelcomeDemo />);
    expect(rows(container)).toHaveLength(14);
    expect(container.firstElementChild!.getAttribute('aria-hidden')).toBe('true');
    // Rows not being typed show their styled spans and their answer.
    const tax = rows(container)[8]!;
    expect(tax.textContent).toBe('sum + 13% (tax)10,085.25 USD');
    expect(tax.querySelector('[data-kind="c"]')!.textContent).toBe('(tax)');
    expect(tax.querySelector<HTMLElement>('.welcome-demo-answer')!.dataset.shown).toBe('true');
  });

  it('Dagny types the flour row for 58 ticks: its answer 6 ticks after its text, its caret gone 16 after', async () => {
    systemAsksForReducedMotion(false);
    const { container } = render(<WelcomeDemo />);
    expect(active(container)).toEqual({ index: 2, text: '', caret: 'Dagny', answer: false });
    await ticks(10);
    expect(active(container)).toMatchObject({ text: 'flour 250 ', caret: 'Dagny', answer: false });
    await ticks(14);
    expect(active(container)).toMatchObject({ text: 'flour 250 g × serves / 4', caret: 'Dagny', answer: false });
    // All typed: the styled spans stand in for the plain text.
    expect(rows(container)[2]!.querySelector('[data-kind="u"]')!.textContent).toBe('g');
    await ticks(5);
    expect(active(container).answer).toBe(false);
    await ticks(1);
    expect(active(container)).toMatchObject({ index: 2, caret: 'Dagny', answer: true });
    await ticks(10);
    expect(active(container)).toMatchObject({ index: 2, caret: null, answer: true });
    await ticks(17);
    expect(active(container).index).toBe(2);
    await ticks(1);
    expect(active(container)).toEqual({ index: 3, text: '', caret: 'Rafe', answer: false });
  });

  it('stands still with reduced motion: the flour row, nothing typed, the caret and name shown, no answer', async () => {
    systemAsksForReducedMotion(true);
    const { container } = render(<WelcomeDemo />);
    await ticks(500);
    expect(active(container)).toEqual({ index: 2, text: '', caret: 'Dagny', answer: false });
    expect(vi.getTimerCount()).toBe(0);
  });
});
