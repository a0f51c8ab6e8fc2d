// @vitest-environment jsdom
// The digit boxes under their one transparent input: what a paste or an autofill leaves, what
// the boxes show, and how the field offers itself to the keyboard and to code autofill.
import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import { DigitInput } from './DigitInput.tsx';

function Owned({ length, hidden = false, disabled = false }: { length: number; hidden?: boolean; disabled?: boolean }) {
  const [value, setValue] = useState('');
  return (
    <DigitInput length={length} value={value} onChange={setValue} label="Code" hidden={hidden} disabled={disabled} />
  );
}

const input = () => screen.getByLabelText('Code', { selector: 'input' }) as HTMLInputElement;
const boxes = () => [...document.querySelectorAll('[data-digit-box]')].map((box) => box.textContent);

describe('DigitInput', () => {
  it.each([
    ['12 34 56', '123456'],
    ['Your code: 654-321.', '654321'],
    ['１２3', '3'],
    ['1234567890', '123456'],
    ['no digits', ''],
  ])('a pasted %j keeps %j', (pasted, kept) => {
    render(<Owned length={6} />);
    fireEvent.change(input(), { target: { value: pasted } });
    expect(input().value).toBe(kept);
    expect(boxes()).toEqual([...kept.padEnd(6, ' ')].map((digit) => (digit === ' ' ? '' : digit)));
    expect(screen.getByRole('group').getAttribute('aria-label')).toBe(`Code, ${kept.length} of 6 digits`);
  });

  it('visible digits offer code autofill; hidden ones show dots and offer none', () => {
    const { unmount } = render(<Owned length={6} />);
    expect([input().type, input().inputMode, input().autocomplete]).toEqual(['text', 'numeric', 'one-time-code']);
    unmount();
    render(<Owned length={4} hidden />);
    expect([input().type, input().inputMode, input().autocomplete]).toEqual(['password', 'numeric', 'off']);
    fireEvent.change(input(), { target: { value: '42' } });
    expect(boxes()).toEqual(['', '', '', '']);
    expect(document.querySelectorAll('[data-digit-box] span')).toHaveLength(2);
  });

  it('takes nothing while disabled', () => {
    render(<Owned length={4} disabled />);
    expect(input().readOnly).toBe(true);
    fireEvent.change(input(), { target: { value: '1234' } });
    expect(screen.getByRole('group').getAttribute('aria-label')).toBe('Code, 0 of 4 digits');
  });
});
