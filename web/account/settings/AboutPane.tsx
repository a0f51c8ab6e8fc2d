// The About part: the version with its update check, the privacy page, and the maker's
// wordmark leading to the maker's site.
import { RefreshCwIcon } from 'lucide-react';
import { useState } from 'react';
import { platform } from '../../platform/holder.ts';
import type { Platform } from '../../platform/types.ts';
import { Tooltip } from '../../screens/tooltip.tsx';
import { cn } from '../../ui/cn.ts';
import { rowButtonClass, SettingsRow, SettingsSection } from '../../ui/layouts.tsx';
import { checkForUpdate, restartToUpdate } from '../updates/updates.ts';
import { makerSite, productSite } from './links.ts';
import wordmark from './wordmark.svg?inline';
import { platformWords } from './words.ts';

type Check = { at: 'idle' | 'checking' | 'latest' | 'failed' } | { at: 'ready'; version: string };

function checkText(check: Check): string {
  switch (check.at) {
    case 'idle':
      return 'Vorlin checks by itself every few hours';
    case 'checking':
      return 'Checking…';
    case 'latest':
      return 'You have the latest version';
    case 'ready':
      return `Vorlin ${check.version} is ready: it opens with the next launch`;
    case 'failed':
      return 'Couldn’t check: try again when you’re online';
  }
}

function open(url: string): void {
  void platform<Platform>()
    .openExternal(url)
    .catch(() => {});
}

function VersionRow() {
  const shell = platform<Platform>();
  const [check, setCheck] = useState<Check>({ at: 'idle' });
  const label = `Version ${shell.appVersion}`;
  if (!shell.updates) return <SettingsRow label={label} detail="This copy doesn’t update itself" control={null} />;

  function run() {
    setCheck({ at: 'checking' });
    checkForUpdate(true).then(
      (version) => setCheck(version === null ? { at: 'latest' } : { at: 'ready', version }),
      () => setCheck({ at: 'failed' }),
    );
  }

  const control =
    check.at === 'ready' ? (
      <button type="button" className={rowButtonClass} onClick={() => void restartToUpdate()}>
        Restart
      </button>
    ) : (
      <button type="button" className={rowButtonClass} disabled={check.at === 'checking'} onClick={run}>
        <RefreshCwIcon aria-hidden className={cn('size-3.5', check.at === 'checking' && 'animate-spin')} />
        Check for updates
      </button>
    );
  return <SettingsRow label={label} detail={checkText(check)} control={control} />;
}

function Wordmark() {
  const host = new URL(makerSite).host;
  const mask = `url("${wordmark}") center / contain no-repeat`;
  return (
    <Tooltip content={host}>
      <button
        type="button"
        aria-label={host}
        onClick={() => open(makerSite)}
        className="h-[8.5px] w-[187.6px] bg-faint transition-colors hover:bg-muted-foreground"
        style={{ mask, WebkitMask: mask }}
      />
    </Tooltip>
  );
}

export function AboutPane() {
  const shell = platform<Platform>();
  return (
    <div className="flex flex-1 flex-col">
      <SettingsSection title={`Vorlin for ${platformWords(shell.name)}`} first>
        <VersionRow />
        <SettingsRow
          label="Privacy"
          detail="What Vorlin keeps and never keeps"
          control={
            <button type="button" className={rowButtonClass} onClick={() => open(`${productSite}/privacy`)}>
              Open
            </button>
          }
        />
      </SettingsSection>
      <div className="mt-auto flex justify-end pt-8 pb-1">
        <Wordmark />
      </div>
    </div>
  );
}
