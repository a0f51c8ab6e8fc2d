// The PIN entry of a locked sheet: four hidden digits checked at the fourth, "Forgot PIN?" for
// a reset by e-mail and, where the device can unlock, a way back to its own unlock.
import { FingerprintIcon } from 'lucide-react';
import { useRef, useState } from 'react';
import { errorMessage } from '../../sync/errorMessages.ts';
import { meQuery } from '../../sync/queries.ts';
import { platform } from '../../platform/holder.ts';
import { lockPinService } from '../lock/lockPin.ts';
import { pinDigits, pinFailureText } from '../lock/service.ts';
import { DigitInput, type DigitInputHandle } from './DigitInput.tsx';
import { ErrorText, LockPanel, TextButton } from './parts.tsx';
import { requestPin } from './request.ts';
import { refreshMe, type UnlockPlatform } from './setUp.ts';

export interface PinLockScreenProps {
  title: string;
  onUnlocked(): void;
  /** The device's own unlock, where it can run. */
  onTouchId?: () => void;
}

export function PinLockScreen({ title, onUnlocked, onTouchId }: PinLockScreenProps) {
  const me = meQuery().data ?? undefined;
  const { unlockName } = platform<UnlockPlatform>();
  const [digits, setDigits] = useState('');
  const [checking, setChecking] = useState(false);
  const [error, setError] = useState<string>();
  const field = useRef<DigitInputHandle>(null);

  async function check(pin: string): Promise<void> {
    if (!me) return;
    setChecking(true);
    setError(undefined);
    try {
      const result = await lockPinService().check(me.user.id, pin);
      if (result.ok) {
        onUnlocked();
        return;
      }
      setError(pinFailureText(result));
      if (result.why === 'no_pin') void refreshMe();
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setChecking(false);
    }
    setDigits('');
    // Once this event is over, when the field takes typing again.
    setTimeout(() => field.current?.focus(), 0);
  }

  return (
    <LockPanel heading={`${title} is locked`} line="Type your PIN to open it.">
      <DigitInput
        ref={field}
        length={pinDigits}
        value={digits}
        label="PIN"
        hidden
        autoFocus
        disabled={checking}
        invalid={error !== undefined}
        onChange={(next) => {
          setDigits(next);
          if (next.length === pinDigits) void check(next);
        }}
      />
      {error !== undefined && <ErrorText>{error}</ErrorText>}
      <div className="flex items-center gap-4 text-sm">
        <TextButton
          onClick={() => {
            requestPin({ mode: 'reset', action: 'Reset and open' }).then(
              (done) => done && onUnlocked(),
              (failure: unknown) => setError(errorMessage(failure)),
            );
          }}
        >
          Forgot PIN?
        </TextButton>
        {onTouchId && (
          <TextButton onClick={onTouchId}>
            <FingerprintIcon />
            Use {unlockName}
          </TextButton>
        )}
      </div>
    </LockPanel>
  );
}
