// The Editor part: this device's editor look.
import { platform } from '../../platform/holder.ts';
import type { Platform } from '../../platform/types.ts';
import { SettingsRow, SettingsSection } from '../../ui/layouts.tsx';
import { Switch } from '../../ui/switch.tsx';
import { setEditorLook, useEditorLook, type EditorLook } from '../editorLook.ts';

const rows: readonly { field: keyof EditorLook; label: string; detail: string }[] = [
  {
    field: 'currentLine',
    label: 'Highlight the current line',
    detail: 'The line you’re typing on sits on a tinted band',
  },
  { field: 'lineNumbers', label: 'Line numbers', detail: 'Each line’s number in the left margin' },
  {
    field: 'minimap',
    label: 'Minimap',
    detail: 'The whole sheet small on the right, with its answers; click it to jump',
  },
];

export function EditorPane() {
  const look = useEditorLook();
  return (
    <div>
      <SettingsSection title="Lines" first>
        {rows.map(({ field, label, detail }) => (
          <SettingsRow
            key={field}
            label={label}
            detail={detail}
            control={<Switch label={label} checked={look[field]} onChange={(on) => setEditorLook({ [field]: on })} />}
          />
        ))}
      </SettingsSection>
      <p className="pt-2 text-xs text-tertiary">Kept on this {platform<Platform>().deviceWord}.</p>
    </div>
  );
}
