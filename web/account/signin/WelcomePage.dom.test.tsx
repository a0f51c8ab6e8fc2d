// @vitest-environment jsdom
// The welcome page's choices follow what the Platform can do: Apple and Google only where it
// can show their sign-in pages.
import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { __test as holder, setPlatform } from '../../platform/holder.ts';
import { stepAfterEscape, WelcomePage } from './WelcomePage.tsx';

afterEach(() => holder.clear());

const choices = () =>
  screen
    .getAllByRole('button')
    .map((b) => b.textContent)
    .filter((t) => t?.startsWith('Continue'));

describe('WelcomePage', () => {
  it('shows Apple and Google when the Platform has a sign-in sheet, the e-mail button outlined beside them', () => {
    setPlatform({ authSession: vi.fn(), openExternal: vi.fn() });
    render(<WelcomePage />);
    expect(choices()).toEqual(['Continue with Apple', 'Continue with Google', 'Continue with email']);
    expect(screen.getByRole('button', { name: 'Continue with email' }).className).toContain('border');
  });

  it('without one, only "Continue with email", filled', () => {
    setPlatform({ openExternal: vi.fn() });
    render(<WelcomePage />);
    expect(choices()).toEqual(['Continue with email']);
    expect(screen.getByRole('button', { name: 'Continue with email' }).className).toContain('bg-foreground');
  });

  it('opens the e-mail step; Escape closes it', () => {
    setPlatform({ openExternal: vi.fn() });
    render(<WelcomePage />);
    fireEvent.click(screen.getByRole('button', { name: 'Continue with email' }));
    expect(screen.getByRole('dialog').textContent).toContain(
      'We’ll send you a 6-digit code. New here? You’ll set up your profile next.',
    );
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['code', 'email'],
    ['email', 'welcome'],
    ['welcome', 'welcome'],
  ] as const)('Escape on %s goes to %s', (from, to) => {
    expect(stepAfterEscape(from)).toBe(to);
  });
});
