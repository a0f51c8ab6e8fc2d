// The e-mail dialog's second step: the 6-digit code, checked as soon as it is whole, and a new
// code after 30 seconds.
import { Dialog as DialogPrimitive } from 'radix-ui';
import { useEffect, useRef, useState } from 'react';
import { api } from '../../sync/client.ts';
import { errorMessage } from '../../sync/errorMessages.ts';
import { beginSession } from '../../sync/signInSession.ts';
import { cn } from '../../ui/cn.ts';
import { normalEmail } from './email.ts';
import { stepErrorClass, stepTextClass, stepTitleClass } from './EmailStep.tsx';
import { setSignInHints } from './hints.ts';

export interface CodeStepProps {
  /** The address as typed. */
  email: string;
  /** Back to the address ("Use another email"). */
  onBack(): void;
}

export const codeLength = 6;
/** Seconds before a new code may be asked for. */
export const resendWait = 30;
const tickMs = 500;

/** The digits of a typed or pasted text, at most six. */
export function codeDigits(text: string): string {
  return text.replace(/\D/g, '').slice(0, codeLength);
}

/** Whole seconds left of the wait since the code went out, at least 0. */
export function resendSecondsLeft(sentAt: number, now: number): number {
  return Math.max(0, resendWait - Math.floor((now - sentAt) / 1000));
}

const linkButtonClass = 'font-medium text-foreground underline-offset-2 hover:underline disabled:opacity-60';

export function CodeStep({ email, onBack }: CodeStepProps) {
  const [code, setCode] = useState('');
  const [checking, setChecking] = useState(false);
  const [resending, setResending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [sentAt, setSentAt] = useState(() => Date.now());
  const [now, setNow] = useState(() => Date.now());
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), tickMs);
    return () => clearInterval(timer);
  }, []);

  // The field is disabled while a check runs; it takes the focus again when the check is over.
  useEffect(() => {
    if (!checking) field.current?.focus();
  }, [checking]);

  async function check(digits: string) {
    setChecking(true);
    setError(null);
    try {
      const answer = await api.signIn(normalEmail(email), digits);
      setSignInHints({});
      await beginSession(answer.token);
    } catch (failure) {
      setError(errorMessage(failure));
      setCode('');
    } finally {
      setChecking(false);
    }
  }

  function change(text: string) {
    const digits = codeDigits(text);
    setCode(digits);
    if (digits.length === codeLength && !checking) void check(digits);
  }

  async function resend() {
    setError(null);
    setResending(true);
    try {
      await api.sendCode(normalEmail(email));
      const at = Date.now();
      setSentAt(at);
      setNow(at);
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setResending(false);
    }
  }

  const left = resendSecondsLeft(sentAt, now);
  return (
    <div>
      <DialogPrimitive.Title className={stepTitleClass}>Check your email</DialogPrimitive.Title>
      <DialogPrimitive.Description className={stepTextClass}>
        We sent a 6-digit code to <span className="text-foreground">{email}</span>.
      </DialogPrimitive.Description>
      <div className="relative mt-5">
        <div className="flex gap-2" aria-hidden="true">
          {Array.from({ length: codeLength }, (_, i) => (
            <div
              key={i}
              data-box=""
              className={cn(
                'relative flex h-[52px] flex-1 items-center justify-center rounded-lg border bg-background',
                'text-[22px] font-semibold text-foreground',
                i === code.length && 'border-primary',
                error !== null && 'border-destructive/60',
              )}
            >
              {code[i] ?? ''}
              {i === code.length && !checking && (
                <span className="h-6 w-0.5 animate-caret-blink bg-foreground" data-caret="" />
              )}
            </div>
          ))}
        </div>
        <input
          ref={field}
          autoFocus
          inputMode="numeric"
          autoComplete="one-time-code"
          aria-label={`Code, ${code.length} of ${codeLength} digits entered`}
          value={code}
          disabled={checking}
          onChange={(event) => change(event.target.value)}
          className="absolute inset-0 h-full w-full cursor-default bg-transparent text-transparent caret-transparent opacity-0 outline-none"
        />
      </div>
      {error !== null && (
        <p role="alert" className={cn(stepErrorClass, 'mt-3')}>
          {error}
        </p>
      )}
      <div className="mt-4 flex items-center justify-between gap-3 text-xs text-muted-foreground">
        {checking ? (
          <span>Checking…</span>
        ) : left > 0 ? (
          <span>Didn’t get it? Resend in 0:{String(left).padStart(2, '0')}</span>
        ) : (
          <button type="button" className={linkButtonClass} disabled={resending} onClick={() => void resend()}>
            Send a new code
          </button>
        )}
        <button type="button" className={linkButtonClass} onClick={onBack}>
          Use another email
        </button>
      </div>
    </div>
  );
}
