// The PIN dialog: sets a first PIN (mode "new"), changes it ("change") or resets a forgotten
// one with an e-mailed code ("reset"); PinDialogHost shows it for the window's pending request.
import { useEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { api } from '../../sync/client.ts';
import { errorMessage } from '../../sync/errorMessages.ts';
import { meQuery } from '../../sync/queries.ts';
import type { LockPinRequest } from '../../sync/types.ts';
import { platform } from '../../platform/holder.ts';
import { Button } from '../../ui/button.tsx';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../../ui/dialog.tsx';
import { lockPinService } from '../lock/lockPin.ts';
import { pinDigits } from '../lock/service.ts';
import { DigitInput, type DigitInputHandle } from './DigitInput.tsx';
import { ErrorText, SentTo, TextButton } from './parts.tsx';
import { resendStartFromError, resendText, useResendCountdown } from './resend.ts';
import { usePinRequest, type PinMode, type PinRequest } from './request.ts';
import { confirmFailure, failureCode, type ErrorPlace } from './rules.ts';
import { refreshMe, type UnlockPlatform } from './setUp.ts';
import { codeDigits, pinDialogTexts, type PinStep } from './texts.ts';

export const differentPinsText = 'The two PINs aren’t the same.';

interface PlacedError {
  text: string;
  place: ErrorPlace;
}

export interface PinDialogProps {
  request: PinRequest;
  settle(value: boolean, error?: unknown): void;
}

function Field({ label, error, children }: { label: string; error?: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1.5">
      <div className="text-xs font-medium text-muted-foreground">{label}</div>
      {children}
      {error !== undefined && <ErrorText>{error}</ErrorText>}
    </div>
  );
}

interface PinFieldProps {
  label: string;
  field: RefObject<DigitInputHandle | null>;
  value: string;
  onChange(digits: string): void;
  /** Takes the focus once this field is full. */
  next?: RefObject<DigitInputHandle | null>;
  error?: string;
  autoFocus?: boolean;
}

/** Four hidden digits under their label, named by it. */
function PinField({ label, field, value, onChange, next, error, autoFocus = false }: PinFieldProps) {
  return (
    <Field label={label} error={error}>
      <DigitInput
        ref={field}
        length={pinDigits}
        value={value}
        label={label}
        hidden
        autoFocus={autoFocus}
        invalid={error !== undefined}
        onChange={(digits) => {
          onChange(digits);
          if (digits.length === pinDigits) next?.current?.focus();
        }}
      />
    </Field>
  );
}

export function PinDialog({ request, settle }: PinDialogProps) {
  const me = meQuery().data ?? undefined;
  const words = platform<UnlockPlatform>();
  const [mode, setMode] = useState<PinMode>(request.mode);
  const [step, setStep] = useState<PinStep>(request.mode === 'reset' ? 'code' : 'pin');
  const [current, setCurrent] = useState('');
  const [code, setCode] = useState('');
  const [pin, setPin] = useState('');
  const [again, setAgain] = useState('');
  const [busy, setBusy] = useState(false);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<PlacedError>();
  const [resendStart, setResendStart] = useState<number>();
  const left = useResendCountdown(resendStart);
  const busyNow = useRef(false);
  const sentOnOpen = useRef(false);
  const currentField = useRef<DigitInputHandle>(null);
  const codeField = useRef<DigitInputHandle>(null);
  const pinField = useRef<DigitInputHandle>(null);
  const againField = useRef<DigitInputHandle>(null);

  const texts = pinDialogTexts(request, mode, step, words, me?.user.email ?? '');
  // A wrong current PIN outside mode "change" (where no such field shows) reads below all fields.
  const shownAt = error && error.place === 'current' && mode !== 'change' ? 'all' : error?.place;
  const errorAt = (place: ErrorPlace) => (shownAt === place ? error?.text : undefined);
  const complete =
    pin.length === pinDigits &&
    again.length === pinDigits &&
    (mode !== 'change' || current.length === pinDigits) &&
    (mode !== 'reset' || code.length === codeDigits);

  async function sendCode(): Promise<void> {
    setSending(true);
    try {
      await api.sendUnlockCode();
      setResendStart(Date.now());
    } catch (failure) {
      const start = resendStartFromError(failure);
      if (start !== undefined) setResendStart(start);
      else setError({ text: errorMessage(failure), place: 'code' });
    } finally {
      setSending(false);
    }
  }

  // A dialog opened as a reset asks for its code at once (once, however often it mounts).
  useEffect(() => {
    if (request.mode !== 'reset' || sentOnOpen.current) return;
    sentOnOpen.current = true;
    void sendCode();
    // Only when the dialog opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  function turnIntoReset(): void {
    setMode('reset');
    setStep('code');
    void sendCode();
  }

  function toPinStep(): void {
    setError(undefined);
    setStep('pin');
  }

  async function confirm(): Promise<void> {
    if (!complete || busyNow.current || !me) return;
    if (pin !== again) {
      setError({ text: differentPinsText, place: 'again' });
      setAgain('');
      againField.current?.focus();
      return;
    }
    busyNow.current = true;
    setBusy(true);
    setError(undefined);
    const sentCode = mode === 'reset' ? code : request.mode === 'new' ? request.code : undefined;
    const body: LockPinRequest = {
      pin,
      ...(mode === 'change' && { currentPin: current }),
      ...(sentCode !== undefined && { code: sentCode }),
    };
    try {
      await lockPinService().set(me.user.id, body);
      await refreshMe();
      settle(true);
    } catch (failure) {
      const effect = confirmFailure(mode, request.mode === 'new' && request.code !== undefined, failureCode(failure));
      switch (effect.kind) {
        case 'exists':
          await refreshMe();
          settle(true);
          break;
        case 'reset':
          turnIntoReset();
          break;
        case 'reject':
          settle(false, failure);
          break;
        case 'show':
          setError({ text: errorMessage(failure), place: effect.place });
          if (effect.step) setStep(effect.step);
          if (effect.empty === 'code') setCode('');
          if (effect.empty === 'current') {
            setCurrent('');
            currentField.current?.focus();
          }
      }
    } finally {
      busyNow.current = false;
      setBusy(false);
    }
  }

  const firstField = () => (step === 'code' ? codeField : mode === 'change' ? currentField : pinField);

  return (
    <Dialog open onOpenChange={(open) => !open && settle(false)}>
      <DialogContent
        className="max-w-[400px]"
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          firstField().current?.focus();
        }}
      >
        <form
          className="grid gap-4"
          onSubmit={(event) => {
            event.preventDefault();
            if (step === 'code') {
              if (code.length === codeDigits) toPinStep();
            } else void confirm();
          }}
        >
          <DialogHeader>
            <DialogTitle>{texts.title}</DialogTitle>
            <DialogDescription>
              {'sentTo' in texts.description ? <SentTo email={texts.description.sentTo} /> : texts.description.text}
            </DialogDescription>
          </DialogHeader>
          <div className="flex flex-col gap-4">
            {step === 'code' ? (
              <Field label="Code from the email" error={errorAt('code')}>
                <DigitInput
                  ref={codeField}
                  length={codeDigits}
                  value={code}
                  label="Code"
                  invalid={errorAt('code') !== undefined}
                  autoFocus
                  onChange={(digits) => {
                    setCode(digits);
                    if (digits.length === codeDigits) toPinStep();
                  }}
                />
              </Field>
            ) : (
              <>
                {mode === 'change' && (
                  <PinField
                    label="PIN now"
                    field={currentField}
                    value={current}
                    onChange={setCurrent}
                    next={pinField}
                    error={errorAt('current')}
                  />
                )}
                <PinField
                  label="New PIN"
                  field={pinField}
                  value={pin}
                  onChange={setPin}
                  next={againField}
                  autoFocus={mode !== 'change'}
                />
                <PinField
                  label="Type it again"
                  field={againField}
                  value={again}
                  onChange={setAgain}
                  error={errorAt('again')}
                />
              </>
            )}
            {errorAt('all') !== undefined && <ErrorText>{errorAt('all')}</ErrorText>}
          </div>
          <DialogFooter className="sm:items-center">
            {step === 'code' && (
              <div className="text-xs text-muted-foreground sm:mr-auto">
                {left > 0 ? (
                  resendText(left)
                ) : (
                  <TextButton disabled={sending} onClick={() => void sendCode()}>
                    Resend
                  </TextButton>
                )}
              </div>
            )}
            {texts.secondary === 'Back' ? (
              <Button type="button" variant="outline" onClick={() => setStep('code')}>
                Back
              </Button>
            ) : (
              <Button type="button" variant="outline" onClick={() => settle(false)}>
                Cancel
              </Button>
            )}
            <Button type="submit" disabled={step === 'code' ? code.length !== codeDigits : !complete || busy}>
              {texts.confirm}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}

/** The dialog of the window's pending PIN request, fresh for every request; nothing without one. */
export function PinDialogHost() {
  const pending = usePinRequest();
  if (!pending) return null;
  return <PinDialog key={pending.id} request={pending.request} settle={pending.settle} />;
}
