// The Profile part: photo, name, username, e-mail with the ways the user signs in, and the
// sync status of this device.
import { useState, useSyncExternalStore } from 'react';
import { platform } from '../../platform/holder.ts';
import type { Platform } from '../../platform/types.ts';
import { allLiveConnected, onLiveConnected } from '../../sync/background/registry.ts';
import { pendingSheets } from '../../sync/kept.ts';
import { devicesQuery, meQuery, sheetsQuery } from '../../sync/queries.ts';
import type { User } from '../../sync/types.ts';
import { Avatar } from '../../ui/avatar.tsx';
import { cn } from '../../ui/cn.ts';
import { rowButtonClass, SettingsRow, SettingsSection } from '../../ui/layouts.tsx';
import { changePhoto } from '../avatar/changePhoto.ts';
import { EditNameDialog } from './EditNameDialog.tsx';
import { signInMethods, signInMethodsText, syncDetail, syncPlaces } from './words.ts';

function subscribeOnline(listener: () => void): () => void {
  window.addEventListener('online', listener);
  window.addEventListener('offline', listener);
  return () => {
    window.removeEventListener('online', listener);
    window.removeEventListener('offline', listener);
  };
}

const onlineNow = () => navigator.onLine;

/** Whether the window is online, following its online and offline events. */
export function useOnline(): boolean {
  return useSyncExternalStore(subscribeOnline, onlineNow, () => true);
}

function useAllLiveConnected(): boolean {
  return useSyncExternalStore(onLiveConnected, allLiveConnected, allLiveConnected);
}

function SyncBadge({ synced }: { synced: boolean }) {
  return (
    <span className={cn('flex items-center gap-1.5 text-xs font-medium', synced ? 'text-receives' : 'text-owes')}>
      <span aria-hidden className="size-[7px] rounded-full bg-current" />
      {synced ? 'Synced' : 'Offline'}
    </span>
  );
}

function SyncRow() {
  const shell = platform<Platform>();
  const sheets = sheetsQuery().data ?? [];
  const devices = devicesQuery().data ?? [];
  const online = useOnline();
  const connected = useAllLiveConnected();
  const pending = pendingSheets().length;
  const synced = online && connected && pending === 0;
  const detail = syncDetail({
    sheets: sheets.length,
    places: syncPlaces(devices, shell),
    synced,
    pending,
    deviceWord: shell.deviceWord,
  });
  return <SettingsRow label="Status" detail={detail} control={<SyncBadge synced={synced} />} />;
}

function Header({ user }: { user: User }) {
  const change = () => void changePhoto();
  return (
    <div className="mb-6 flex items-center gap-4">
      <button
        type="button"
        aria-label="Change photo"
        onClick={change}
        className="rounded-full outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
      >
        <Avatar person={user} size={64} ring />
      </button>
      <div className="flex min-w-0 flex-1 flex-col">
        <span className="truncate text-base font-semibold">{user.name}</span>
        <span className="truncate text-tertiary">@{user.username}</span>
      </div>
      <button type="button" className={rowButtonClass} onClick={change}>
        Change photo
      </button>
    </div>
  );
}

export function ProfilePane() {
  const me = meQuery().data;
  const [editing, setEditing] = useState(false);
  if (!me) return null;
  const { user } = me;
  return (
    <div>
      <Header user={user} />
      <SettingsSection title="Account" first>
        <SettingsRow
          label="Name"
          control={
            <span className="flex items-center gap-3">
              <span className="text-muted-foreground">{user.name}</span>
              <button type="button" className={rowButtonClass} onClick={() => setEditing(true)}>
                Edit
              </button>
            </span>
          }
        />
        <SettingsRow label="Username" control={<span className="text-muted-foreground">@{user.username}</span>} />
        <SettingsRow
          label="Email"
          detail={signInMethodsText(signInMethods(me.signInWith))}
          control={<span className="text-muted-foreground">{user.email}</span>}
        />
      </SettingsSection>
      <SettingsSection title="Sync">
        <SyncRow />
      </SettingsSection>
      {editing && <EditNameDialog name={user.name} onClose={() => setEditing(false)} />}
    </div>
  );
}
