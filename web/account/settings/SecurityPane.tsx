// The Security part: the devices signed in to the account, the lock PIN, signing out of this
// device and deleting the account.
import { GlobeIcon, LaptopIcon, SmartphoneIcon } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { platform } from '../../platform/holder.ts';
import type { Platform } from '../../platform/types.ts';
import { queryClient, queryKeys } from '../../sync/cache.ts';
import { api } from '../../sync/client.ts';
import { errorMessage } from '../../sync/errorMessages.ts';
import { devicesQuery, meQuery } from '../../sync/queries.ts';
import { endSession } from '../../sync/signInSession.ts';
import type { Device } from '../../sync/types.ts';
import { cn } from '../../ui/cn.ts';
import { ConfirmDialog } from '../../ui/confirmDialog.tsx';
import { countText, formatDay } from '../../ui/format.ts';
import { rowButtonClass, SettingsRow, SettingsSection } from '../../ui/layouts.tsx';
import { showToast } from '../../ui/toast.tsx';
import { requestPin } from '../pin/request.ts';
import { setUpPin } from '../pin/setUp.ts';
import { platformWords } from './words.ts';

const destructiveButtonClass = cn(rowButtonClass, 'text-destructive hover:text-destructive');

function DeviceIcon({ platform: kind }: { platform: string }) {
  const className = 'size-4 shrink-0 text-muted-foreground';
  if (kind === 'mac' || kind === 'linux') return <LaptopIcon aria-hidden className={className} />;
  if (kind === 'web') return <GlobeIcon aria-hidden className={className} />;
  return <SmartphoneIcon aria-hidden className={className} />;
}

function DeviceLine({ device, onRemove }: { device: Device; onRemove(): void }) {
  const { deviceWord } = platform<Platform>();
  const used = device.current ? `This ${deviceWord}` : `Last used ${formatDay(device.lastUsedAt)}`;
  return (
    <li className="flex h-14 items-center gap-3 border-b border-border/60 last:border-b-0">
      <DeviceIcon platform={device.platform} />
      <div className="flex min-w-0 flex-1 flex-col">
        <span className="truncate leading-[18px]">{device.deviceName || platformWords(device.platform)}</span>
        <span className="truncate text-xs leading-4 text-tertiary">
          {used}
          {device.appVersion ? ` · ${device.appVersion}` : ''}
        </span>
      </div>
      {!device.current && (
        <button type="button" className={destructiveButtonClass} onClick={onRemove}>
          Remove
        </button>
      )}
    </li>
  );
}

function Devices() {
  const devices = devicesQuery().data ?? [];
  const [chosen, setChosen] = useState<string | null>(null);
  async function remove(id: string) {
    try {
      await api.removeDevice(id);
    } catch (failure) {
      showToast.error(errorMessage(failure));
    }
    void queryClient.invalidateQueries({ queryKey: queryKeys.devices });
  }
  return (
    <SettingsSection title={`Signed in on ${countText(devices.length, 'device')}`} first>
      <ul>
        {devices.map((device) => (
          <DeviceLine key={device.id} device={device} onRemove={() => setChosen(device.id)} />
        ))}
      </ul>
      <p className="pt-2 text-xs text-tertiary">Removing a device signs it out.</p>
      <ConfirmDialog
        open={chosen !== null}
        onOpenChange={(open) => !open && setChosen(null)}
        title="Remove this device?"
        text="It’s signed out and stops getting notifications. Its open sheets close within a few minutes."
        action="Remove"
        onConfirm={() => chosen !== null && void remove(chosen)}
      />
    </SettingsSection>
  );
}

function RowButton({ children, onClick }: { children: ReactNode; onClick(): void }) {
  return (
    <button type="button" className={rowButtonClass} onClick={onClick}>
      {children}
    </button>
  );
}

/** What the PIN dialog does not show itself (the device's unlock failing) shows as a toast. */
function pinRequest(run: () => Promise<boolean>): () => void {
  return () => void run().catch((error: unknown) => showToast.error(errorMessage(error)));
}

function LockRows({ hasLockPin }: { hasLockPin: boolean }) {
  const { unlockName } = platform<Platform>();
  if (!hasLockPin) {
    return (
      <SettingsRow
        label="Lock PIN"
        detail="Set one now, or the first time you lock a sheet"
        control={<RowButton onClick={pinRequest(() => setUpPin('Set PIN'))}>Set PIN</RowButton>}
      />
    );
  }
  return (
    <>
      <SettingsRow
        label="Lock PIN"
        detail={`Opens locked sheets on the web, and when Face ID or ${unlockName} can’t`}
        control={<RowButton onClick={pinRequest(() => requestPin({ mode: 'change' }))}>Change PIN</RowButton>}
      />
      <SettingsRow
        label="Forgot your PIN?"
        detail="We email you a code, then you set a new one"
        control={<RowButton onClick={pinRequest(() => requestPin({ mode: 'reset' }))}>Reset by email</RowButton>}
      />
    </>
  );
}

async function deleteAccount(): Promise<void> {
  try {
    await api.deleteAccount();
  } catch (failure) {
    showToast.error(errorMessage(failure));
    return;
  }
  await endSession(false);
}

export function SecurityPane() {
  const me = meQuery().data;
  const { deviceWord } = platform<Platform>();
  const [deleting, setDeleting] = useState(false);
  if (!me) return null;
  return (
    <div>
      <Devices />
      <SettingsSection title="Locked sheets">
        <LockRows hasLockPin={me.hasLockPin} />
      </SettingsSection>
      <SettingsSection title={`This ${deviceWord}`}>
        <SettingsRow
          label="Sign out"
          detail="Your sheets stay on the account; sign in again with an emailed code"
          control={<RowButton onClick={() => void endSession()}>Sign out</RowButton>}
        />
      </SettingsSection>
      <SettingsSection title="Delete account">
        <SettingsRow
          label="Delete your account and sheets"
          detail="Shared sheets stay with the people you shared them with."
          control={
            <button type="button" className={destructiveButtonClass} onClick={() => setDeleting(true)}>
              Delete account
            </button>
          }
        />
      </SettingsSection>
      <ConfirmDialog
        open={deleting}
        onOpenChange={setDeleting}
        title="Delete your account?"
        text="Your sheets that nobody else is in are deleted with their versions. Shared sheets go to the person who joined them first. This can’t be undone."
        action="Delete account"
        onConfirm={() => void deleteAccount()}
      />
    </div>
  );
}
