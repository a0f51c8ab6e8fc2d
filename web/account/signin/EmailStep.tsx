// The e-mail dialog's first step: the address, and a 6-digit code sent to it.
import { Dialog as DialogPrimitive } from 'radix-ui';
import { useState, type FormEvent } from 'react';
import { isApiError } from '../../sync/apiError.ts';
import { api } from '../../sync/client.ts';
import { errorMessage } from '../../sync/errorMessages.ts';
import { Button } from '../../ui/button.tsx';
import { cn } from '../../ui/cn.ts';
import { isValidEmail, normalEmail } from './email.ts';

export interface EmailStepProps {
  email: string;
  setEmail(email: string): void;
  /** A code went out (or one went out a moment ago): on to the code. */
  onSent(): void;
}

export const stepTitleClass = 'text-lg leading-tight font-semibold text-foreground';
export const stepTextClass = 'mt-1.5 text-sm text-muted-foreground';
export const stepErrorClass = 'text-xs text-destructive';

export function EmailStep({ email, setEmail, onSent }: EmailStepProps) {
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const valid = isValidEmail(email);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (!valid || sending) return;
    setError(null);
    setSending(true);
    try {
      await api.sendCode(normalEmail(email));
      onSent();
    } catch (failure) {
      // A code went out a moment ago: the user can type that one.
      if (isApiError(failure) && failure.code === 'resend_too_soon') onSent();
      else setError(errorMessage(failure));
    } finally {
      setSending(false);
    }
  }

  return (
    <form onSubmit={(event) => void submit(event)} noValidate>
      <DialogPrimitive.Title className={stepTitleClass}>Continue with email</DialogPrimitive.Title>
      <DialogPrimitive.Description className={stepTextClass}>
        We’ll send you a 6-digit code. New here? You’ll set up your profile next.
      </DialogPrimitive.Description>
      <label className="mt-5 block">
        <span className="mb-1.5 block text-xs font-medium text-foreground">Email</span>
        <input
          type="email"
          name="email"
          autoFocus
          autoComplete="email"
          spellCheck={false}
          placeholder="you@example.com"
          value={email}
          onChange={(event) => setEmail(event.target.value)}
          className={cn(
            'h-10 w-full rounded-lg border border-input bg-background px-3 text-sm text-foreground outline-none',
            'placeholder:text-faint focus-visible:border-primary focus-visible:ring-[3px] focus-visible:ring-ring/30',
          )}
        />
      </label>
      {error !== null && (
        <p role="alert" className={cn(stepErrorClass, 'mt-2')}>
          {error}
        </p>
      )}
      <Button type="submit" className="mt-4 h-10 w-full rounded-lg" disabled={!valid || sending}>
        {sending ? 'Sending…' : 'Send code'}
      </Button>
    </form>
  );
}
