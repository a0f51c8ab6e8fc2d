// Every setting of the user and of this device in one modal dialog: the parts' navigation at
// the left with the version line under it, the chosen part's pane at the right.
import { Dialog as DialogPrimitive } from 'radix-ui';
import { cn } from '../../ui/cn.ts';
import { Dialog, DialogContent } from '../../ui/dialog.tsx';
import { settingsPart, settingsParts } from './parts.ts';
import { SettingsPane } from './SettingsPane.tsx';
import { closeSettingsDialog, showSettingsPart, useSettingsDialog, type SettingsPartId } from './store.ts';
import { UpdateFooter } from './UpdateFooter.tsx';

function Navigation({ current }: { current: SettingsPartId }) {
  return (
    <nav aria-label="Settings" className="flex min-h-0 flex-col gap-0.5 overflow-y-auto bg-sidebar p-2.5">
      <DialogPrimitive.Title className="px-2 pt-1 pb-1 text-sm font-semibold">Settings</DialogPrimitive.Title>
      {settingsParts.map((group) => (
        <div key={group.heading} className="flex flex-col gap-0.5">
          <h3 className="px-2 pt-3 pb-0.5 text-xs font-medium text-tertiary">{group.heading}</h3>
          {group.parts.map(({ id, label, icon: Icon }) => {
            const chosen = id === current;
            return (
              <button
                key={id}
                type="button"
                aria-current={chosen ? 'page' : undefined}
                onClick={() => showSettingsPart(id)}
                className={cn(
                  'flex h-[30px] shrink-0 items-center gap-2 rounded-md px-2 text-left outline-none',
                  'focus-visible:ring-[3px] focus-visible:ring-ring/50',
                  chosen ? 'bg-selected font-medium' : 'hover:bg-accent',
                )}
              >
                <Icon aria-hidden className="size-4 shrink-0 text-muted-foreground" />
                <span className="truncate">{label}</span>
              </button>
            );
          })}
        </div>
      ))}
      <div className="flex-1" />
      <UpdateFooter />
    </nav>
  );
}

export function SettingsDialog() {
  const { open, part } = useSettingsDialog();
  return (
    <Dialog open={open} onOpenChange={(next) => !next && closeSettingsDialog()}>
      <DialogContent
        aria-describedby={undefined}
        className={cn(
          'grid h-[min(600px,calc(100vh_-_48px))] w-[min(880px,calc(100vw_-_48px))] max-w-none grid-cols-[208px_1fr]',
          'gap-0 overflow-hidden p-0 text-[13px]',
        )}
      >
        <Navigation current={part} />
        <div className="flex min-h-0 flex-col overflow-y-auto px-8 pt-6 pb-8">
          <h2 data-slot="settings-pane-heading" className="mb-4 text-base font-semibold">
            {settingsPart(part).label}
          </h2>
          <div className="flex flex-1 flex-col">
            <SettingsPane part={part} />
          </div>
        </div>
      </DialogContent>
    </Dialog>
  );
}
