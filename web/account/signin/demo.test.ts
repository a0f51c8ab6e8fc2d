// The welcome animation's tick arithmetic over the real sample sheet.
import { describe, expect, it } from 'vitest';
import { sampleLine, sampleSheet } from '../../screens/sampleSheet.ts';
import { demoFrame, demoTiming } from './demo.ts';
import { codeDigits, resendSecondsLeft } from './CodeStep.tsx';
import { isValidEmail, normalEmail } from './email.ts';

const flour = 2;
const milk = 3;

describe('demoTiming', () => {
  it('types the authored rows in sheet order, each for its length and 34 ticks', () => {
    expect(demoTiming.steps.map((s) => s.row)).toEqual([2, 3, 4, 5, 6, 7, 8, 9]);
    expect(demoTiming.steps[0]).toEqual({ row: flour, length: 24, duration: 58 });
    const lengths = demoTiming.steps.map((s) => sampleLine(sampleSheet[s.row]!).length);
    expect(demoTiming.cycle).toBe(lengths.reduce((a, b) => a + b, 0) + 34 * 8);
  });
});

describe('demoFrame', () => {
  it.each([
    // tick, active row, typed, caret, answer
    [0, flour, 0, true, false],
    [10, flour, 10, true, false],
    [24, flour, 24, true, false],
    [29, flour, 24, true, false],
    [30, flour, 24, true, true],
    [39, flour, 24, true, true],
    [40, flour, 24, false, true],
    [57, flour, 24, false, true],
    [58, milk, 0, true, false],
  ])('tick %i: row %i active, %i typed, caret %s, answer %s', (tick, active, typed, caret, answer) => {
    expect(demoFrame(tick)).toMatchObject({ active, typed, caret, answer });
  });

  it('the flour row is active 58 ticks (4.06 s); the last row hands back to it', () => {
    const activeTicks = Array.from({ length: 200 }, (_, t) => demoFrame(t).active).filter((r) => r === flour);
    expect(activeTicks).toHaveLength(58);
    const last = demoTiming.steps.at(-1)!;
    expect(demoFrame(demoTiming.cycle - 1)).toMatchObject({ active: last.row, p: last.duration - 1 });
    expect(demoFrame(demoTiming.cycle)).toEqual(demoFrame(0));
  });
});

describe('the e-mail steps', () => {
  it.each([
    [' Ann@Example.org ', true],
    ['ann@example.org', true],
    ['ann@example', false],
    ['ann@exam ple.org', false],
    ['an n@example.org', false],
    ['ann@@example.org', false],
    ['@example.org', false],
    ['ann@.org', false],
    ['ann@example.', false],
    ['', false],
  ])('%j is valid: %s', (typed, valid) => {
    expect(isValidEmail(typed)).toBe(valid);
  });

  it('sends the address trimmed and lower-cased', () => {
    expect(normalEmail(' Ann@Example.org ')).toBe('ann@example.org');
  });

  it.each([
    ['12-34 56', '123456'],
    ['1234567', '123456'],
    ['12a3', '123'],
    ['', ''],
  ])('the code of %j is %j', (text, digits) => {
    expect(codeDigits(text)).toBe(digits);
  });

  it.each([
    [0, 30],
    [999, 30],
    [1000, 29],
    [29_999, 1],
    [30_000, 0],
    [90_000, 0],
  ])('%i ms after sending, %i seconds are left', (elapsed, left) => {
    expect(resendSecondsLeft(1_000_000, 1_000_000 + elapsed)).toBe(left);
  });
});
