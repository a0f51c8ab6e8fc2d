// The Notifications part: the shared-edits preference, and a row while the desktop does not let
// Vorlin show notifications.
import { platform } from '../../platform/holder.ts';
import type { Platform } from '../../platform/types.ts';
import { rowButtonClass, SettingsRow, SettingsSection } from '../../ui/layouts.tsx';
import { Switch } from '../../ui/switch.tsx';
import { usePrefs, writePreferences } from './preferences.ts';
import { usePushPermission } from './usePushPermission.ts';

const blocked = {
  off: {
    label: 'Notifications are off for Vorlin',
    detail: 'Turn them on in your desktop’s notification settings to see these',
  },
  unasked: {
    label: 'Vorlin can’t show notifications yet',
    detail: 'Your desktop hasn’t allowed them: check Vorlin in its notification settings',
  },
} as const;

export function NotificationsPane() {
  const prefs = usePrefs();
  const { permission } = usePushPermission();
  const row = permission === 'on' ? null : blocked[permission];
  return (
    <div>
      <SettingsSection title="Notifications" first>
        <SettingsRow
          label="Changes in shared sheets"
          detail="When someone else edits a sheet you share"
          control={
            <Switch
              label="Changes in shared sheets"
              checked={prefs.notifySharedEdits}
              onChange={(notifySharedEdits) => writePreferences({ notifySharedEdits })}
            />
          }
        />
        {row && (
          <SettingsRow
            label={row.label}
            detail={row.detail}
            control={
              <button
                type="button"
                className={rowButtonClass}
                onClick={() =>
                  void platform<Platform>()
                    .push.openSettings()
                    .catch(() => {})
                }
              >
                Open notification settings
              </button>
            }
          />
        )}
      </SettingsSection>
    </div>
  );
}
