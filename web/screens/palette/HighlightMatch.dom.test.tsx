// @vitest-environment jsdom
import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { HighlightMatch } from './HighlightMatch.tsx';

function bold(text: string, query?: string | null): [string, string | null] {
  const { container } = render(<HighlightMatch text={text} query={query} />);
  return [container.textContent!, container.querySelector('.font-semibold')?.textContent ?? null];
}

describe('HighlightMatch', () => {
  it.each([
    ['Rent and rent', 'RENT', 'Rent'],
    ['Paid (a+b)', '(a+b)', '(a+b)'],
    ['Café', 'CAFÉ', 'Café'],
    ['Rent', '', null],
    ['Rent', null, null],
    ['Rent', 'zzz', null],
  ])('%s with %j', (text, query, strong) => {
    expect(bold(text, query)).toEqual([text, strong]);
  });
});
