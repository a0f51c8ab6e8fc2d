// The Appearance part: light, dark or the system's, and the twenty themes as swatches drawn
// in the window's current colour scheme.
import { useSyncExternalStore } from 'react';
import { isDark, LookStore, themeList, themePalette, type Shade, type ThemeEntry } from '../../screens/look.ts';
import type { Appearance } from '../../platform/types.ts';
import { cn } from '../../ui/cn.ts';
import { SettingsRow, SettingsSection } from '../../ui/layouts.tsx';
import { SelectMenu } from '../../ui/pickers.tsx';
import { usePrefs, writePreferences } from './preferences.ts';

const appearanceOptions: readonly { value: Appearance; label: string }[] = [
  { value: 'system', label: 'System' },
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
];

const shadeNow = (): Shade => (isDark() ? 'dark' : 'light');

function Swatch({ entry, shade, chosen }: { entry: ThemeEntry; shade: Shade; chosen: boolean }) {
  const p = themePalette(entry.id, shade);
  return (
    <span
      aria-hidden
      className={cn('flex h-12 gap-1 rounded-md p-1', chosen ? 'ring-2 ring-primary' : 'ring-1 ring-border')}
      style={{ backgroundColor: p.chrome }}
    >
      <span className="flex w-3 flex-col gap-1">
        <span className="h-1 rounded-full" style={{ backgroundColor: p.accent }} />
        <span className="h-1 rounded-full" style={{ backgroundColor: p.border }} />
        <span className="h-1 rounded-full" style={{ backgroundColor: p.border }} />
      </span>
      <span
        className="flex flex-1 flex-col gap-1 rounded-[3px] p-1"
        style={{ backgroundColor: p.page, boxShadow: `0 0 0 1px ${p.border}` }}
      >
        <span className="h-1 w-3/4 rounded-full" style={{ backgroundColor: p.fill }} />
        <span className="h-1 w-1/2 rounded-full" style={{ backgroundColor: p.fill }} />
      </span>
    </span>
  );
}

function ThemeGrid({ theme }: { theme: string | null }) {
  const shade = useSyncExternalStore(LookStore.subscribe, shadeNow, () => 'light' as const);
  const chosenId = theme ?? 'warm';
  return (
    <div role="radiogroup" aria-label="Theme" className="grid grid-cols-5 gap-3 pt-2">
      {themeList.map((entry) => {
        const chosen = entry.id === chosenId;
        return (
          <button
            key={entry.id}
            type="button"
            role="radio"
            aria-checked={chosen}
            aria-label={entry.name}
            onClick={() => writePreferences({ theme: entry.seed === null ? null : entry.id, accent: null })}
            className="flex flex-col gap-1.5 rounded-md text-left outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
          >
            <Swatch entry={entry} shade={shade} chosen={chosen} />
            <span className={cn('text-xs', chosen ? 'font-medium text-foreground' : 'text-muted-foreground')}>
              {entry.name}
            </span>
          </button>
        );
      })}
    </div>
  );
}

export function LookPane() {
  const prefs = usePrefs();
  return (
    <div>
      <SettingsSection title="Look" first>
        <SettingsRow
          label="Appearance"
          control={
            <SelectMenu
              label="Appearance"
              value={prefs.appearance}
              options={appearanceOptions}
              onChange={(appearance) => writePreferences({ appearance })}
              className="w-[168px] justify-between"
            />
          }
        />
      </SettingsSection>
      <SettingsSection title="Theme">
        <ThemeGrid theme={prefs.theme} />
      </SettingsSection>
    </div>
  );
}
