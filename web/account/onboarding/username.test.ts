// Usernames of the profile step: a provider's name made a username, and the first free of
// five candidates asked one after another.
import { describe, expect, it } from 'vitest';
import { cleanUsername, findFreeUsername, usernameFromName } from './username.ts';

describe('usernameFromName', () => {
  it.each([
    ['Zoë Ray', 'zoeray'],
    ['  José   Núñez-García ', 'josenunezgarcia'],
    ['Ｚｏｅ　Ｒａｙ', 'zoeray'],
    ['Mary_Ann O’Neil', 'mary_annoneil'],
    ['Bartholomew Fitzgerald-Smythe', 'bartholomewfitzgeral'],
    ['Al', null],
    ['李小龍', null],
    ['Ø', null],
    ['Jo 1', 'jo1'],
  ])('%s → %s', (name, expected) => {
    expect(usernameFromName(name)).toBe(expected);
  });
});

describe('cleanUsername', () => {
  it.each([
    ['Top.Hat-2', 'tophat2'],
    ['ANN LEE', 'annlee'],
    ['é_x', '_x'],
    ['abcdefghijklmnopqrstuvwxyz', 'abcdefghijklmnopqrst'],
  ])('%s → %s', (typed, expected) => {
    expect(cleanUsername(typed)).toBe(expected);
  });
});

describe('findFreeUsername', () => {
  /** A server that answers from `taken` after a tick, noting every question and how many overlap. */
  function server(taken: Set<string>, failing = new Set<string>()) {
    const asked: string[] = [];
    let open = 0;
    let overlapped = false;
    const available = async (name: string) => {
      asked.push(name);
      open += 1;
      if (open > 1) overlapped = true;
      await new Promise((resolve) => setTimeout(resolve, 1));
      open -= 1;
      if (failing.has(name)) throw new Error('network');
      return !taken.has(name);
    };
    return { asked, available, overlapped: () => overlapped };
  }

  const numbers = (...values: number[]) => {
    let k = 0;
    // Math.random's range: a value in [0, 1) that gives 10 + floor(v × 90) = the number.
    return () => ((values[k++] ?? 10) - 10 + 0.5) / 90;
  };

  it('answers the base when it is free, asking nothing more', async () => {
    const s = server(new Set());
    expect(await findFreeUsername('zoeray', s.available)).toBe('zoeray');
    expect(s.asked).toEqual(['zoeray']);
  });

  it('asks the variants one after the other, a failed question counting as taken', async () => {
    const s = server(new Set(['zoeray', 'zoeray10']), new Set(['zoeray42']));
    expect(await findFreeUsername('zoeray', s.available, numbers(10, 42, 99))).toBe('zoeray99');
    expect(s.asked).toEqual(['zoeray', 'zoeray10', 'zoeray42', 'zoeray99']);
    expect(s.overlapped()).toBe(false);
  });

  it('a long base keeps its first 18 characters before the number', async () => {
    const base = 'bartholomewfitzgeral';
    const s = server(new Set([base]));
    expect(await findFreeUsername(base, s.available, numbers(57))).toBe('bartholomewfitzger57');
  });

  it('answers null when all five are taken, each variant drawn anew', async () => {
    const s = server(new Set(['abc', 'abc10', 'abc99']));
    expect(await findFreeUsername('abc', s.available, numbers(10, 99, 10, 99))).toBeNull();
    expect(s.asked).toEqual(['abc', 'abc10', 'abc99', 'abc10', 'abc99']);
  });

  it('with Math.random every variant is the base and a number from 10 to 99', async () => {
    const s = server(new Set());
    const none = async (name: string) => !(await s.available(name));
    expect(await findFreeUsername('zoeray', none)).toBeNull();
    expect(s.asked).toHaveLength(5);
    for (const variant of s.asked.slice(1)) expect(variant).toMatch(/^zoeray[1-9]\d$/);
  });
});
