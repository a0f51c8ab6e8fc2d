// Unlocking with a code e-mailed to the user: "Unlock" sends it, six boxes take it. A code
// sent from any window of this device in the last nine minutes shows the boxes at once.
import { useEffect, useRef, useState } from 'react';
import { api } from '../../sync/client.ts';
import { errorMessage } from '../../sync/errorMessages.ts';
import { Button } from '../../ui/button.tsx';
import { DigitInput, type DigitInputHandle } from '../pin/DigitInput.tsx';
import { Address, ErrorText, LockPanel, SentTo, TextButton } from '../pin/parts.tsx';
import { resendStartFromError, resendText, useResendCountdown } from '../pin/resend.ts';
import { codeDigits } from '../pin/texts.ts';
import { unlockCodeKey, UnlockCodeStamp } from './stamp.ts';

export interface EmailUnlockProps {
  title: string;
  email: string;
  /** True: unlocked; false: the user gave up; a failure is an error to show. */
  onCode(code: string): Promise<boolean>;
  onUnlocked(): void;
}

const codeRowName = (count: number) => `Code, ${count} of ${codeDigits} digits entered`;

export function EmailUnlock({ title, email, onCode, onUnlocked }: EmailUnlockProps) {
  const [digits, setDigits] = useState('');
  const [checking, setChecking] = useState(false);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string>();
  const [sentAt, setSentAt] = useState<number>();
  const left = useResendCountdown(sentAt);
  const field = useRef<DigitInputHandle>(null);

  // A code sent to this address lately, from here or from another window.
  useEffect(() => {
    const take = () => {
      const at = UnlockCodeStamp.read(email);
      if (at !== undefined) setSentAt((shown) => shown ?? at);
    };
    take();
    const onStorage = (event: StorageEvent) => {
      if (event.key === unlockCodeKey || event.key === null) take();
    };
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, [email]);

  async function send(): Promise<void> {
    setError(undefined);
    setSending(true);
    try {
      await api.sendUnlockCode();
      const now = Date.now();
      setSentAt(now);
      UnlockCodeStamp.write(email, now);
    } catch (failure) {
      const start = resendStartFromError(failure);
      if (start !== undefined) {
        setSentAt(start);
        UnlockCodeStamp.write(email, start);
      } else setError(errorMessage(failure));
    } finally {
      setSending(false);
    }
  }

  async function check(code: string): Promise<void> {
    setChecking(true);
    setError(undefined);
    try {
      if (await onCode(code)) {
        UnlockCodeStamp.write(email, undefined);
        onUnlocked();
      } else setDigits('');
    } catch (failure) {
      setError(errorMessage(failure));
      setDigits('');
      setTimeout(() => field.current?.focus(), 0);
    } finally {
      setChecking(false);
    }
  }

  if (sentAt === undefined) {
    return (
      <LockPanel
        heading={`${title} is locked`}
        line={<>Unlock emails a 6-digit code to {email ? <Address email={email} /> : 'your address'}.</>}
      >
        <Button autoFocus disabled={sending || email === ''} onClick={() => void send()}>
          {sending ? 'Sending…' : 'Unlock'}
        </Button>
        {error !== undefined && <ErrorText>{error}</ErrorText>}
      </LockPanel>
    );
  }

  return (
    <LockPanel heading={`Unlock ${title}`} line={<SentTo email={email} />}>
      <DigitInput
        ref={field}
        length={codeDigits}
        value={digits}
        label="Code"
        rowName={codeRowName}
        marker="next"
        autoFocus
        disabled={checking}
        invalid={error !== undefined}
        onChange={(next) => {
          setDigits(next);
          if (next.length === codeDigits) void check(next);
        }}
      />
      {error !== undefined && <ErrorText>{error}</ErrorText>}
      <div className="text-[13px] text-muted-foreground">
        {checking ? (
          'Checking…'
        ) : left > 0 ? (
          resendText(left)
        ) : (
          <TextButton disabled={sending} onClick={() => void send()}>
            Resend
          </TextButton>
        )}
      </div>
    </LockPanel>
  );
}
