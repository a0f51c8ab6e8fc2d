// @vitest-environment jsdom
import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { Breadcrumb, type BreadcrumbProps } from './Breadcrumb.tsx';

/** Each part of the path: its text, whether assistive technology skips it, and its colour and weight classes. */
function parts(props: BreadcrumbProps) {
  const { container } = render(<Breadcrumb {...props} />);
  const root = container.firstElementChild!;
  return {
    root,
    parts: [...root.children].map((part) => ({
      text: part.textContent,
      hidden: part.getAttribute('aria-hidden') === 'true',
      look: part.className
        .split(' ')
        .filter((name) => /^(text-(muted-foreground|faint)|font-|truncate$)/.test(name))
        .sort()
        .join(' '),
    })),
  };
}

const separator = { text: '›', hidden: true, look: 'text-faint' };

describe('Breadcrumb', () => {
  it.each<[string, BreadcrumbProps, ReturnType<typeof parts>['parts']]>([
    [
      'tag and title',
      { tag: 'Trips', title: 'Lisbon' },
      [
        { text: 'Trips', hidden: false, look: 'text-muted-foreground truncate' },
        separator,
        { text: 'Lisbon', hidden: false, look: 'font-medium truncate' },
      ],
    ],
    [
      'the title alone',
      { tag: null, title: 'Lisbon' },
      [{ text: 'Lisbon', hidden: false, look: 'font-medium truncate' }],
    ],
    ['an empty tag', { tag: '', title: 'Lisbon' }, [{ text: 'Lisbon', hidden: false, look: 'font-medium truncate' }]],
    [
      'tag, title and extra',
      { tag: 'Trips', title: 'Lisbon', extra: 'Version history' },
      [
        { text: 'Trips', hidden: false, look: 'text-muted-foreground truncate' },
        separator,
        { text: 'Lisbon', hidden: false, look: 'font-normal text-muted-foreground truncate' },
        separator,
        { text: 'Version history', hidden: false, look: 'font-medium' },
      ],
    ],
    [
      'title and extra',
      { title: 'Lisbon', extra: 'Version history' },
      [
        { text: 'Lisbon', hidden: false, look: 'font-normal text-muted-foreground truncate' },
        separator,
        { text: 'Version history', hidden: false, look: 'font-medium' },
      ],
    ],
  ])('%s', (_, props, expected) => {
    expect(parts(props).parts).toEqual(expected);
  });

  it('is a drag region of the window in every part (the shell reads the mark of the pressed element only)', () => {
    const { root } = parts({ tag: 'Trips', title: 'Lisbon', extra: 'Version history' });
    for (const element of [root, ...root.children])
      expect(element.getAttribute('data-vorlin-drag-region')).toBe('true');
  });
});
