// The line under the settings navigation: the version and the update state; once an update
// waits, the whole line is a button that restarts into it.
import { platform } from '../../platform/holder.ts';
import type { Platform } from '../../platform/types.ts';
import { cn } from '../../ui/cn.ts';
import { restartToUpdate, useUpdateState, type UpdateState } from '../updates/updates.ts';

const statusTexts: Partial<Record<UpdateState['state'], string>> = {
  checking: 'Checking for updates…',
  latest: 'Up to date',
  failed: 'Couldn’t check for updates',
};

const lineClass = 'px-2 pt-2 pb-0.5 text-left text-[11px] leading-4 text-tertiary';

export function UpdateFooter() {
  const update = useUpdateState();
  const version = platform<Platform>().appVersion;
  if (update.state === 'ready') {
    return (
      <button
        type="button"
        data-slot="update-footer"
        className={cn(lineClass, 'transition-colors hover:text-foreground')}
        onClick={() => void restartToUpdate()}
      >
        Vorlin {version} · <span className="text-primary">{update.version} ready, restart</span>
      </button>
    );
  }
  const status = statusTexts[update.state];
  return (
    <p data-slot="update-footer" className={lineClass}>
      Vorlin {version}
      {status !== undefined && ` · ${status}`}
    </p>
  );
}
