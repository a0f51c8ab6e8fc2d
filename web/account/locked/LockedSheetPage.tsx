// What a locked sheet shows until it is unlocked in this window: the sheet's header without
// its content, and one way to unlock it — the device's own unlock, the lock PIN, or a code
// e-mailed to the user. The page never opens the sheet's document: no live room, no local
// copy, no read of its text.
import { FingerprintIcon } from 'lucide-react';
import { useEffect, useEffectEvent, useRef, useState } from 'react';
import { tagName } from '../../sync/cache.ts';
import { meQuery, sheetQuery, tagsQuery } from '../../sync/queries.ts';
import { platform } from '../../platform/holder.ts';
import { Breadcrumb } from '../../screens/sheet/Breadcrumb.tsx';
import { SheetMenu, SheetMoreButton } from '../../screens/sheet/actions/SheetMenu.tsx';
import { HeaderSpacer, PageHeader } from '../../screens/shell/PageHeader.tsx';
import { Button } from '../../ui/button.tsx';
import { markUnlocked } from '../unlocked.ts';
import { LockPanel, TextButton } from '../pin/parts.tsx';
import { PinLockScreen } from '../pin/PinLockScreen.tsx';
import { requestPin } from '../pin/request.ts';
import { canUnlockHere, type UnlockPlatform } from '../pin/setUp.ts';
import { EmailUnlock } from './EmailUnlock.tsx';

export type LockedMode = 'wait' | 'touch' | 'pin' | 'code';

export interface LockedState {
  /** The device's unlock can run: undefined until its check has answered. */
  touchAvailable: boolean | undefined;
  /** The user's record has loaded. */
  meLoaded: boolean;
  hasLockPin: boolean;
  /** A device unlock failed for a user with a PIN. */
  touchGivenUp: boolean;
  /** The user chose "Use a code from your email". */
  useCode: boolean;
}

/** Which way to unlock the page offers now. */
export function lockedMode(state: LockedState): LockedMode {
  if (state.touchAvailable === undefined || !state.meLoaded) return 'wait';
  if (state.touchAvailable && !state.touchGivenUp && !state.useCode) return 'touch';
  return state.hasLockPin ? 'pin' : 'code';
}

/** Whether an element with the role "dialog" is in the page. */
const dialogShown = () => document.querySelector('[role="dialog"]') !== null;

export interface LockedSheetPageProps {
  sheetId: string;
  /** The sheet's display title. */
  title: string;
}

export function LockedSheetPage({ sheetId, title }: LockedSheetPageProps) {
  const me = meQuery().data ?? undefined;
  const sheet = sheetQuery(sheetId).data;
  const tags = tagsQuery().data;
  const { unlockName } = platform<UnlockPlatform>();
  const [touchAvailable, setTouchAvailable] = useState<boolean>();
  const [touchGivenUp, setTouchGivenUp] = useState(false);
  const [useCode, setUseCode] = useState(false);
  const [touchBusy, setTouchBusy] = useState(false);
  const busyNow = useRef(false);
  const asked = useRef<Promise<boolean>>(undefined);

  const hasLockPin = me?.hasLockPin ?? false;
  const mode = lockedMode({ touchAvailable, meLoaded: me !== undefined, hasLockPin, touchGivenUp, useCode });

  // Asked once while the page shows, however often it mounts.
  useEffect(() => {
    let shown = true;
    asked.current ??= canUnlockHere();
    void asked.current.then((available) => shown && setTouchAvailable(available));
    return () => {
      shown = false;
    };
  }, []);

  /** Opens with a first PIN, confirmed by the device's unlock just passed or by the e-mailed code. */
  async function openWith(code?: string): Promise<boolean> {
    const done = await requestPin({ mode: 'new', action: 'Open sheet', ...(code !== undefined && { code }) });
    if (done) markUnlocked(sheetId);
    return done;
  }

  async function touchAttempt(): Promise<void> {
    if (busyNow.current) return;
    busyNow.current = true;
    setTouchBusy(true);
    try {
      const passed = await platform<UnlockPlatform>().unlock(`open “${title}”`);
      if (passed) {
        if (hasLockPin) markUnlocked(sheetId);
        else await openWith();
      } else if (hasLockPin) setTouchGivenUp(true);
    } catch {
      // The unlock itself failed: the page stays as it is.
    } finally {
      busyNow.current = false;
      setTouchBusy(false);
    }
  }

  // On the device-unlock panel, Enter anywhere in the window starts it (not over a dialog).
  const onEnter = useEffectEvent(() => void touchAttempt());
  useEffect(() => {
    if (mode !== 'touch') return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Enter' || event.isComposing || event.defaultPrevented) return;
      if (busyNow.current || dialogShown()) return;
      event.preventDefault();
      onEnter();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [mode]);

  const firstTag = sheet?.tagIds[0];
  return (
    <div className="flex h-full min-h-0 flex-1 flex-col bg-background">
      <PageHeader>
        <Breadcrumb tag={firstTag === undefined ? '' : (tagName(tags, firstTag) ?? '')} title={title} />
        <HeaderSpacer />
        {sheet && <SheetMenu sheet={sheet} onRename={() => {}} lockedView trigger={<SheetMoreButton />} />}
      </PageHeader>
      {mode === 'pin' && (
        <PinLockScreen
          title={title}
          onUnlocked={() => markUnlocked(sheetId)}
          onTouchId={touchAvailable ? () => void touchAttempt() : undefined}
        />
      )}
      {mode === 'code' && me && (
        <EmailUnlock title={title} email={me.user.email} onCode={(code) => openWith(code)} onUnlocked={() => {}} />
      )}
      {mode === 'touch' && (
        <LockPanel
          smallBadge
          heading={`${title} is locked`}
          line="Its lines and totals stay hidden until you unlock it."
        >
          <Button disabled={touchBusy} onClick={() => void touchAttempt()}>
            <FingerprintIcon />
            Unlock with {unlockName}
          </Button>
          {!hasLockPin && <TextButton onClick={() => setUseCode(true)}>Use a code from your email</TextButton>}
        </LockPanel>
      )}
    </div>
  );
}
