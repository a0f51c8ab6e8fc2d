// The wait before another e-mailed code may be asked for: where its countdown starts, the
// seconds left and the line that shows them.
import { useCallback, useSyncExternalStore } from 'react';
import { isApiError } from '../../sync/apiError.ts';

/** Seconds between two codes. */
export const resendWait = 30;
/** How often a shown countdown reads the clock, in milliseconds. */
export const resendTick = 500;

/**
 * The start of the countdown a "resend_too_soon" refusal implies: set back (or forward) so
 * that the countdown shows the server's remaining wait. Any other error gives none.
 */
export function resendStartFromError(error: unknown, now: number = Date.now()): number | undefined {
  if (!isApiError(error) || error.code !== 'resend_too_soon') return undefined;
  const retryAfter = error.retryAfter ?? resendWait;
  return now - (resendWait - retryAfter) * 1000;
}

/** Whole seconds left of the wait begun at `start`; the full wait, standing still, while there is no start. */
export function secondsLeft(start: number | undefined, now: number): number {
  if (start === undefined) return resendWait;
  return Math.max(0, resendWait - Math.floor((now - start) / 1000));
}

/** The seconds left, drawn again as the clock moves (read every half second while a wait runs). */
export function useResendCountdown(start: number | undefined): number {
  const subscribe = useCallback(
    (changed: () => void) => {
      if (start === undefined) return () => {};
      const timer = setInterval(changed, resendTick);
      return () => clearInterval(timer);
    },
    [start],
  );
  const read = () => secondsLeft(start, Date.now());
  return useSyncExternalStore(subscribe, read, read);
}

/** "Didn’t get it? Resend in 0:12"; a wait of a minute or more reads in minutes ("1:15"). */
export function resendText(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  const minutes = Math.floor(whole / 60);
  const rest = String(whole % 60).padStart(2, '0');
  return `Didn’t get it? Resend in ${minutes}:${rest}`;
}
