import { describe, expect, it } from 'vitest';
import { ApiError } from '../../sync/apiError.ts';
import { testWords } from '../../testing/platform.ts';
import { resendStartFromError, resendText, secondsLeft } from './resend.ts';
import type { PinMode, PinRequest } from './request.ts';
import { confirmFailure, failureCode, type ConfirmFailureEffect } from './rules.ts';
import { pinDialogTexts, type PinStep } from './texts.ts';

describe('a refused confirm', () => {
  const back = { kind: 'show', place: 'code', empty: 'code', step: 'code' } as const;
  const current = { kind: 'show', place: 'current', empty: 'current' } as const;
  const all = { kind: 'show', place: 'all' } as const;
  // [dialog mode, request of mode "new" with the caller's code, error code] → effect
  const cases: Array<[PinMode, boolean, string, ConfirmFailureEffect]> = [
    // "pin_exists" comes before everything, also before the caller's code.
    ['new', false, 'pin_exists', { kind: 'exists' }],
    ['new', true, 'pin_exists', { kind: 'exists' }],
    ['reset', false, 'pin_exists', { kind: 'exists' }],
    ['new', false, 'code_required', { kind: 'reset' }],
    ['new', true, 'code_required', { kind: 'reset' }],
    ['new', true, 'wrong_code', { kind: 'reject' }],
    ['new', true, 'code_expired', { kind: 'reject' }],
    ['new', true, 'rate_limited', { kind: 'reject' }],
    // A reset that grew out of a request with the caller's code still hands the refusal back.
    ['reset', true, 'wrong_code', { kind: 'reject' }],
    ['new', true, 'wrong_pin', current],
    ['change', false, 'wrong_pin', current],
    ['reset', false, 'wrong_code', back],
    ['reset', false, 'code_expired', back],
    ['reset', false, 'rate_limited', back],
    ['new', false, 'wrong_code', back],
    // Too many tries outside a reset is no matter of the code.
    ['change', false, 'rate_limited', all],
    ['new', false, 'rate_limited', all],
    ['new', true, 'network', all],
    ['change', false, 'http_500', all],
    ['reset', false, 'invalid_pin', all],
  ];
  it.each(cases)('%s, caller’s code %s, %s', (mode, callerCode, code, effect) => {
    expect(confirmFailure(mode, callerCode, code)).toEqual(effect);
  });

  it('reads an error that is not a server answer as no network', () => {
    expect(failureCode(new ApiError(409, 'pin_exists'))).toBe('pin_exists');
    expect(failureCode(new TypeError('Failed to fetch'))).toBe('network');
    expect(failureCode('the host refused')).toBe('network');
  });
});

describe('the dialog’s words', () => {
  const words = testWords;
  const newText =
    'Locked sheets open with it on the web, and on your phone and test rig when Face ID or the test unlock can’t. ' +
    'It’s the same on all your devices.';
  const sent = { sentTo: 'ann@example.org' };
  // [request, mode now, step] → title, description, outline button, confirming button
  const cases: Array<[PinRequest, PinMode, PinStep, string, object, string, string]> = [
    [{ mode: 'new', action: 'Lock sheet' }, 'new', 'pin', 'Set a lock PIN', { text: newText }, 'Cancel', 'Lock sheet'],
    [
      { mode: 'new', action: 'Open sheet', code: '123456' },
      'new',
      'pin',
      'Set a lock PIN',
      { text: newText },
      'Cancel',
      'Open sheet',
    ],
    [
      { mode: 'change' },
      'change',
      'pin',
      'Change your PIN',
      { text: 'Type the PIN you have now, then a new one.' },
      'Cancel',
      'Change PIN',
    ],
    [
      { mode: 'change', action: 'Ignored' },
      'change',
      'pin',
      'Change your PIN',
      { text: 'Type the PIN you have now, then a new one.' },
      'Cancel',
      'Change PIN',
    ],
    [{ mode: 'reset' }, 'reset', 'code', 'Reset your PIN', sent, 'Cancel', 'Next'],
    [
      { mode: 'reset' },
      'reset',
      'pin',
      'Reset your PIN',
      { text: 'Now a new PIN for your locked sheets.' },
      'Back',
      'Reset PIN',
    ],
    [
      { mode: 'reset', action: 'Reset and open' },
      'reset',
      'pin',
      'Reset your PIN',
      { text: 'Now a new PIN for your locked sheets.' },
      'Back',
      'Reset and open',
    ],
    [{ mode: 'reset', action: 'Lock sheet', first: true }, 'reset', 'code', 'Set a lock PIN', sent, 'Cancel', 'Next'],
    [
      { mode: 'reset', action: 'Lock sheet', first: true },
      'reset',
      'pin',
      'Set a lock PIN',
      { text: 'Now a new PIN for your locked sheets.' },
      'Back',
      'Lock sheet',
    ],
    // A first PIN the server wanted confirmed by a code: the title stays, the button is the caller's.
    [{ mode: 'new', action: 'Open sheet' }, 'reset', 'code', 'Set a lock PIN', sent, 'Cancel', 'Next'],
    [
      { mode: 'new', action: 'Open sheet' },
      'reset',
      'pin',
      'Set a lock PIN',
      { text: 'Now a new PIN for your locked sheets.' },
      'Back',
      'Open sheet',
    ],
  ];
  it.each(cases)('%j as %s on the %s step', (request, mode, step, title, description, secondary, confirm) => {
    expect(pinDialogTexts(request, mode, step, words, 'ann@example.org')).toEqual({
      title,
      description,
      secondary,
      confirm,
    });
  });
});

describe('the resend countdown', () => {
  const now = 1_750_000_000_000;
  it.each([
    [12, 12],
    [30, 30],
    [75, 75],
    [undefined, 30],
  ])('a resend_too_soon with Retry-After %s starts a countdown at %s', (retryAfter, seconds) => {
    const start = resendStartFromError(new ApiError(429, 'resend_too_soon', retryAfter), now);
    expect(secondsLeft(start, now)).toBe(seconds);
    expect(secondsLeft(start, now + 2400)).toBe(seconds - 2);
  });

  it('other errors start none, and without a start the countdown stands at 30', () => {
    expect(resendStartFromError(new ApiError(429, 'rate_limited', 12), now)).toBeUndefined();
    expect(resendStartFromError(new Error('resend_too_soon'), now)).toBeUndefined();
    expect(secondsLeft(undefined, now)).toBe(30);
    expect(secondsLeft(now - 31_000, now)).toBe(0);
  });

  it.each([
    [12, 'Didn’t get it? Resend in 0:12'],
    [5, 'Didn’t get it? Resend in 0:05'],
    [59, 'Didn’t get it? Resend in 0:59'],
    [60, 'Didn’t get it? Resend in 1:00'],
    [75, 'Didn’t get it? Resend in 1:15'],
    [3600, 'Didn’t get it? Resend in 60:00'],
  ])('reads %s seconds as "%s"', (seconds, text) => {
    expect(resendText(seconds)).toBe(text);
  });
});
