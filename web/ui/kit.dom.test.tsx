// @vitest-environment jsdom
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { Button, buttonVariants } from './button.tsx';
import { cn } from './cn.ts';
import { Switch } from './switch.tsx';

const classes = (element: Element) => element.className.split(' ');

describe("the caller's classes win", () => {
  it.each([
    ['a height', buttonVariants({ size: 'sm' }), 'h-10', 'h-8'],
    ['a fill', buttonVariants({ variant: 'secondary' }), 'bg-destructive', 'bg-secondary'],
    ['a text colour', 'text-xs text-tertiary', 'text-muted-foreground', 'text-tertiary'],
  ])('%s', (_case, own, given, replaced) => {
    const merged = cn(own, given).split(' ');
    expect(merged).toContain(given);
    expect(merged).not.toContain(replaced);
  });

  it('text size and text colour are different properties and both stay', () => {
    expect(cn('text-xs text-tertiary', 'text-[13px]').split(' ')).toEqual(['text-tertiary', 'text-[13px]']);
  });
});

describe('Button', () => {
  it('defaults to variant and size default, and takes the caller’s classes over its own', () => {
    render(<Button className="h-7 px-1">Save</Button>);
    const button = screen.getByRole('button', { name: 'Save' });
    expect(classes(button)).toEqual(expect.arrayContaining(['bg-primary', 'h-7', 'px-1']));
    expect(classes(button)).not.toContain('h-9');
    expect(classes(button)).not.toContain('px-4');
  });

  it('lends its look to a link', () => {
    render(
      <Button asChild variant="link">
        <a href="/terms">Terms</a>
      </Button>,
    );
    const link = screen.getByRole('link', { name: 'Terms' });
    expect(classes(link)).toContain('text-primary');
    expect(screen.queryByRole('button')).toBeNull();
  });
});

describe('Switch', () => {
  it('asks for the opposite value and keeps none of its own', async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<Switch checked={false} onChange={onChange} label="Notify me of edits" />);
    const control = screen.getByRole('switch', { name: 'Notify me of edits' });
    await user.click(control);
    expect(onChange).toHaveBeenCalledWith(true);
    expect(control.getAttribute('aria-checked')).toBe('false');
  });
});
