// What the PIN dialog does when the server refuses a new PIN: one rule per refusal, the first
// that matches wins. Kept apart from the dialog so their order can be tested on its own.
import { isApiError } from '../../sync/apiError.ts';
import type { PinMode } from './request.ts';

/** Where the dialog shows an error: under "PIN now", under the code, under "Type it again", below all fields. */
export type ErrorPlace = 'current' | 'code' | 'again' | 'all';

export type ConfirmFailureEffect =
  /** The account has a PIN already: fetch the user's record again and settle true. */
  | { kind: 'exists' }
  /** The server wants an e-mailed code first: the dialog turns into a reset (a code is sent). */
  | { kind: 'reset' }
  /** The caller's code was refused: the dialog closes and the caller's promise fails with the error. */
  | { kind: 'reject' }
  /** The error's sentence at that place; `empty` fields are emptied (and the first focused), `step` shown. */
  | { kind: 'show'; place: ErrorPlace; empty?: 'current' | 'code'; step?: 'code' };

/** The code of a failed call; anything that is not a server answer counts as no network. */
export function failureCode(error: unknown): string {
  return isApiError(error) ? error.code : 'network';
}

const codeRefusals = new Set(['wrong_code', 'code_expired', 'rate_limited']);

/**
 * The effect of a refused confirm. `mode` is the dialog's mode now; `callerCode` says that the
 * request is of mode "new" and came with a code of the caller's.
 */
export function confirmFailure(mode: PinMode, callerCode: boolean, code: string): ConfirmFailureEffect {
  if (code === 'pin_exists') return { kind: 'exists' };
  if (code === 'code_required') return { kind: 'reset' };
  if (callerCode && codeRefusals.has(code)) return { kind: 'reject' };
  if (code === 'wrong_pin') return { kind: 'show', place: 'current', empty: 'current' };
  if (code === 'wrong_code' || code === 'code_expired' || (code === 'rate_limited' && mode === 'reset'))
    return { kind: 'show', place: 'code', empty: 'code', step: 'code' };
  return { kind: 'show', place: 'all' };
}
