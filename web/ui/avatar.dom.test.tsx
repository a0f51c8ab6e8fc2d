// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { __test as holder, setPlatform } from '../platform/holder.ts';
import { Avatar, AvatarStack } from './avatar.tsx';

beforeEach(() => setPlatform({ apiBase: 'http://127.0.0.1:8790/api' }));
afterEach(() => holder.clear());

const circle = () => document.querySelector<HTMLElement>('[data-slot="avatar"]')!;

describe('Avatar', () => {
  it.each([
    ['an https address as it is', 'https://cdn.example.org/p/ann.webp', 'https://cdn.example.org/p/ann.webp'],
    ['an http address as it is', 'http://10.1.2.3/api/avatars/k', 'http://10.1.2.3/api/avatars/k'],
    ['a path under the API from the API base', '/api/avatars/k', 'http://127.0.0.1:8790/api/avatars/k'],
    ['a path without "/api" appended as it is', '/avatars/k', 'http://127.0.0.1:8790/api/avatars/k'],
  ])('loads %s', (_case, avatarUrl, source) => {
    render(<Avatar person={{ name: 'Ann', avatarUrl, avatarColor: 2 }} />);
    expect(screen.getByRole('img', { name: 'Ann' }).getAttribute('src')).toBe(source);
  });

  it.each([
    ['Ann', 'A'],
    ['  bo', 'B'],
    ['   ', '?'],
    ['', '?'],
    [null, '?'],
  ])('without a picture, %j shows %j', (name, initial) => {
    render(<Avatar person={{ name, avatarUrl: null, avatarColor: 0 }} />);
    expect(circle().textContent).toBe(initial);
    expect(screen.queryByRole('img')).toBeNull();
  });

  it('draws the initial at half the size on the person colour, wrapping the colour index', () => {
    render(<Avatar person={{ name: 'Cy', avatarColor: 7 }} size={25} ring />);
    const style = circle().style;
    expect([style.width, style.height, style.fontSize]).toEqual(['25px', '25px', '13px']);
    expect(style.backgroundColor).toBe('rgb(194, 106, 30)'); // orange, the colour of index 1
    expect(circle().className).toContain('ring-2');
  });

  it('a picture that fails to load gives way to the initial', () => {
    render(<Avatar person={{ name: 'Dee', avatarUrl: '/api/avatars/gone', avatarColor: 3 }} />);
    fireEvent.error(screen.getByRole('img'));
    expect(screen.queryByRole('img')).toBeNull();
    expect(circle().textContent).toBe('D');
  });
});

describe('AvatarStack', () => {
  const people = ['Ann', 'Bo', 'Cy', 'Dee', 'Eve', 'Fay'].map((name, avatarColor) => ({ name, avatarColor }));

  it.each([
    [undefined, 'ABCD'],
    [2, 'AB'],
  ])('with max %j shows the first ones, ringed and overlapping', (max, initials) => {
    render(<AvatarStack people={people} {...(max !== undefined && { max })} />);
    const avatars = [...document.querySelectorAll<HTMLElement>('[data-slot="avatar"]')];
    expect(avatars.map((avatar) => avatar.textContent).join('')).toBe(initials);
    expect(avatars.every((avatar) => avatar.className.includes('ring-2'))).toBe(true);
    expect(avatars.map((avatar) => avatar.className.includes('-ml-[5px]'))).toEqual(avatars.map((_, n) => n > 0));
  });
});
