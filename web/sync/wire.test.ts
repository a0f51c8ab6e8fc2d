import { describe, expect, it } from 'vitest';
import { ApiError, parseRetryAfter } from './apiError.ts';
import { checkApiBase, InsecureApiBase } from './client.ts';
import { encodeDeviceInfo, wellFormed } from './device.ts';
import { errorMessage, fallbackMessage } from './errorMessages.ts';
import { localeFacts } from './locale.ts';

describe('device header', () => {
  it('encodes the golden value', () => {
    expect(encodeDeviceInfo({ platform: 'mac', appVersion: '0.1.14', deviceName: 'Mac' })).toBe(
      '%7B%22platform%22%3A%22mac%22%2C%22appVersion%22%3A%220.1.14%22%2C%22deviceName%22%3A%22Mac%22%7D',
    );
  });

  it.each([
    ["Ann's Mac (2)", "Ann's%20Mac%20(2)"],
    ['Zoë’s Mac', 'Zo%C3%AB%E2%80%99s%20Mac'],
    ['a-b_c.d!e~f*', 'a-b_c.d!e~f*'],
    ['x\uD800y', 'x%EF%BF%BDy'],
    ['\uDC00', '%EF%BF%BD'],
    ['\u{1F600}', '%F0%9F%98%80'],
  ])('device name %j', (name, encoded) => {
    const value = encodeDeviceInfo({ platform: 'mac', appVersion: '1', deviceName: name });
    expect(value).toBe(
      `%7B%22platform%22%3A%22mac%22%2C%22appVersion%22%3A%221%22%2C%22deviceName%22%3A%22${encoded}%22%7D`,
    );
    expect(decodeURIComponent(value)).toBe(
      JSON.stringify({ platform: 'mac', appVersion: '1', deviceName: wellFormed(name) }),
    );
  });
});

describe('Retry-After', () => {
  it.each([
    ['120', 120],
    ['1.5', 1.5],
    ['0', undefined],
    ['-5', undefined],
    ['soon', undefined],
    ['Wed, 21 Oct 2015 07:28:00 GMT', undefined],
    ['', undefined],
    [null, undefined],
    ['Infinity', undefined],
  ])('%j gives %j', (header, seconds) => {
    expect(parseRetryAfter(header)).toBe(seconds);
  });
});

describe('errorMessage', () => {
  const table: Array<[string, string]> = [
    ['resend_too_soon', 'Wait a moment before asking for another code.'],
    ['rate_limited', 'Too many tries. Wait a while and try again.'],
    ['wrong_pin', 'That PIN isn\u2019t right.'],
    ['pin_exists', 'You have a lock PIN already.'],
    ['code_required', 'Confirm it\u2019s you with a code we email you first.'],
    ['INVALID_OTP', 'That code isn\u2019t right. Check it and try again.'],
    ['wrong_code', 'That code isn\u2019t right. Check it and try again.'],
    ['code_expired', 'That code has expired. Send a new one.'],
    ['OTP_EXPIRED', 'That code has expired. Send a new one.'],
    ['TOO_MANY_ATTEMPTS', 'Too many wrong tries. Send a new code.'],
    ['invalid_username', 'Letters, numbers and _ only, 3 to 20 characters.'],
    ['username_taken', 'That username is taken.'],
    ['tag_exists', 'You already have a tag with that name.'],
    ['owner_cannot_leave', 'You own this sheet: move it to the Trash instead.'],
    ['not_in_trash', 'That sheet isn\u2019t in the Trash.'],
    ['link_not_found', 'That link has been turned off.'],
    ['email_not_verified', 'Apple or Google didn\u2019t give Vorlin a verified email. Try again.'],
    [
      'apple_no_email',
      'Apple didn\u2019t give Vorlin your email. At account.apple.com, open Sign-In & Security \u2192 Sign in with Apple \u2192 Vorlin, stop using it, then try again.',
    ],
    ['network', 'Can\u2019t reach Vorlin. Check your connection.'],
    ['no_pin', 'Something went wrong. Try again.'],
    ['http_400', 'Something went wrong. Try again.'],
    ['toString', 'Something went wrong. Try again.'],
  ];

  it.each(table)('%s', (code, text) => {
    const shown = errorMessage(new ApiError(400, code));
    expect(Buffer.from(shown, 'utf8').equals(Buffer.from(text, 'utf8'))).toBe(true);
  });

  it('treats anything that is not a server answer as no network', () => {
    const network = 'Can\u2019t reach Vorlin. Check your connection.';
    expect(errorMessage(new SyntaxError('Unexpected token <'))).toBe(network);
    expect(errorMessage('boom')).toBe(network);
    expect(errorMessage(undefined)).toBe(network);
    expect(fallbackMessage).toBe('Something went wrong. Try again.');
  });
});

describe('API base', () => {
  it.each([
    ['https://vorlin.example/api', true],
    ['http://127.0.0.1:8790/api', true],
    ['http://127.1.2.3/api', true],
    ['http://localhost:8790/api', true],
    ['http://[::1]:8790/api', true],
    ['/api', true],
    ['http://vorlin.example/api', false],
    ['http://localhost.evil.example/api', false],
    ['http://127.0.0.1.evil.example/api', false],
    ['ftp://127.0.0.1/api', false],
    ['not a url', false],
  ])('%s allowed: %s', (base, allowed) => {
    if (allowed) expect(() => checkApiBase(base)).not.toThrow();
    else expect(() => checkApiBase(base)).toThrow(InsecureApiBase);
  });
});

describe('locale facts', () => {
  it.each([
    ['en', { region: 'US', decimal: '.', group: ',' }],
    ['en-GB', { region: 'GB', decimal: '.', group: ',' }],
    ['de', { region: 'DE', decimal: ',', group: '.' }],
    ['fr-FR', { region: 'FR', decimal: ',', group: '\u202F' }],
    ['ja', { region: 'JP', decimal: '.', group: ',' }],
  ])('%s', (tag, facts) => {
    expect(localeFacts(tag)).toEqual(facts);
  });
});
