// The settings dialog's navigation: three groups of parts, in order.
import {
  BellIcon,
  CircleUserRoundIcon,
  CoinsIcon,
  PaletteIcon,
  ShieldIcon,
  SparklesIcon,
  TextCursorIcon,
  type LucideIcon,
} from 'lucide-react';
import type { SettingsPartId } from './store.ts';

export interface SettingsPart {
  readonly id: SettingsPartId;
  readonly label: string;
  readonly icon: LucideIcon;
}

export interface SettingsGroup {
  readonly heading: string;
  readonly parts: readonly SettingsPart[];
}

export const settingsParts: readonly SettingsGroup[] = [
  {
    heading: 'Account',
    parts: [
      { id: 'profile', label: 'Profile', icon: CircleUserRoundIcon },
      { id: 'security', label: 'Security', icon: ShieldIcon },
    ],
  },
  {
    heading: 'Preferences',
    parts: [
      { id: 'money', label: 'Currency and units', icon: CoinsIcon },
      { id: 'look', label: 'Appearance', icon: PaletteIcon },
      { id: 'editor', label: 'Editor', icon: TextCursorIcon },
      { id: 'notifications', label: 'Notifications', icon: BellIcon },
    ],
  },
  { heading: 'Vorlin', parts: [{ id: 'about', label: 'About', icon: SparklesIcon }] },
];

/** The part with that id. */
export function settingsPart(id: SettingsPartId): SettingsPart {
  for (const group of settingsParts) for (const part of group.parts) if (part.id === id) return part;
  throw new Error(`no settings part ${id}`);
}
