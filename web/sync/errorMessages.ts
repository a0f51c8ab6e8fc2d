// Every sentence the screens show for a failed server call, in one place.
import { isApiError } from './apiError.ts';

/** Apple's account web site, as named in the "apple_no_email" sentence. */
export const appleAccountSite = 'account.apple.com';

export const fallbackMessage = 'Something went wrong. Try again.';

export const errorMessages: Readonly<Record<string, string>> = {
  resend_too_soon: 'Wait a moment before asking for another code.',
  rate_limited: 'Too many tries. Wait a while and try again.',
  wrong_pin: 'That PIN isn’t right.',
  pin_exists: 'You have a lock PIN already.',
  code_required: 'Confirm it’s you with a code we email you first.',
  INVALID_OTP: 'That code isn’t right. Check it and try again.',
  wrong_code: 'That code isn’t right. Check it and try again.',
  code_expired: 'That code has expired. Send a new one.',
  OTP_EXPIRED: 'That code has expired. Send a new one.',
  TOO_MANY_ATTEMPTS: 'Too many wrong tries. Send a new code.',
  invalid_username: 'Letters, numbers and _ only, 3 to 20 characters.',
  username_taken: 'That username is taken.',
  tag_exists: 'You already have a tag with that name.',
  owner_cannot_leave: 'You own this sheet: move it to the Trash instead.',
  not_in_trash: 'That sheet isn’t in the Trash.',
  link_not_found: 'That link has been turned off.',
  email_not_verified: 'Apple or Google didn’t give Vorlin a verified email. Try again.',
  apple_no_email:
    'Apple didn’t give Vorlin your email. At ' +
    appleAccountSite +
    ', open Sign-In & Security → Sign in with Apple → Vorlin, stop using it, then try again.',
  network: 'Can’t reach Vorlin. Check your connection.',
};

/** The sentence to show for any error; whatever is not a server answer counts as no network. */
export function errorMessage(error: unknown): string {
  const code = isApiError(error) ? error.code : 'network';
  return Object.hasOwn(errorMessages, code) ? errorMessages[code]! : fallbackMessage;
}
