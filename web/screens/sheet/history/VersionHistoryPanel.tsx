// The version list of history mode: "Current version", then the saved versions under their
// days, newest first, each with its editors, time and what it did. The chosen version and its
// older neighbour are fetched as texts (cached for good) and handed up as a `VersionSelection`.
import { useQuery } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { queryClient, queryOptions } from '../../../sync/cache.ts';
import { errorMessage } from '../../../sync/errorMessages.ts';
import { meQuery, sheetQuery } from '../../../sync/queries.ts';
import type { Member, Version, VersionText } from '../../../sync/types.ts';
import { Avatar } from '../../../ui/avatar.tsx';
import { cn } from '../../../ui/cn.ts';
import { formatTime } from '../../../ui/format.ts';
import { Caption } from '../../../ui/labels.tsx';
import { Switch } from '../../../ui/switch.tsx';
import { describeVersion, groupVersionsByDay, membersInOrder, versionAvatars } from './versions.ts';

/** What the list hands to the page and to `VersionView`. */
export interface VersionSelection {
  readonly sheetId: string;
  readonly version: Version;
  readonly title: string;
  readonly currency: string | null;
  /** None when the version's text has no rates field; an explicit none reads as {}. */
  readonly rates: Record<string, number> | null;
  readonly body: string;
  /** The next older version's body: none while it loads, "" for the oldest listed. */
  readonly previous: string | null;
  readonly showChanges: boolean;
  /** The avatar colour of the first editor still in the sheet, else 0. */
  readonly editorColor: number;
}

export interface VersionHistoryPanelProps {
  sheetId: string;
  onSelect(selection: VersionSelection | null): void;
}

export const noVersionsText = 'No saved versions yet. One is saved every 10 minutes of editing.';
export const keptText = 'Every version is kept for 30 days, then one a day for a year. Restoring keeps the history.';

const current = 'current';

function avatarColour(member: Pick<Member, 'avatarColor'> | undefined): number {
  const colour = Number(member?.avatarColor ?? 0);
  return Number.isFinite(colour) ? colour : 0;
}

/** The selection for a version and its loaded texts: none until the version's own text is there. */
export function versionSelection(
  sheetId: string,
  version: Version | undefined,
  text: VersionText | undefined,
  older: { exists: boolean; text: VersionText | undefined },
  showChanges: boolean,
  members: readonly Member[] | undefined,
): VersionSelection | null {
  if (!version || !text) return null;
  return {
    sheetId,
    version,
    title: text.title,
    currency: text.currency ?? null,
    rates: 'rates' in text ? (text.rates ?? {}) : null,
    body: text.body,
    previous: older.exists ? (older.text?.body ?? null) : '',
    showChanges,
    editorColor: avatarColour(membersInOrder(version.editors, members)[0]),
  };
}

function Entry({ selected, onClick, children }: { selected: boolean; onClick(): void; children: React.ReactNode }) {
  return (
    <li>
      <button
        type="button"
        aria-current={selected || undefined}
        onClick={onClick}
        className={cn(
          'flex w-full items-center gap-2.5 rounded-md px-2 py-1.5 text-left outline-none hover:bg-accent focus-visible:ring-[3px] focus-visible:ring-ring/50',
          selected && 'bg-accent',
        )}
      >
        {children}
      </button>
    </li>
  );
}

export function VersionHistoryPanel({ sheetId, onSelect }: VersionHistoryPanelProps) {
  const me = meQuery().data;
  const members = sheetQuery(sheetId).data?.members;
  const list = useQuery(queryOptions.versions(sheetId), queryClient);
  const versions = list.data?.versions ?? [];
  const [showChanges, setShowChanges] = useState(true);
  const [selectedId, setSelectedId] = useState<string | null>(null);

  // The newest version is chosen as soon as the list has one.
  if (selectedId === null && versions.length > 0) setSelectedId(versions[0]!.id);

  const index = versions.findIndex((version) => version.id === selectedId);
  const selected = index >= 0 ? versions[index] : undefined;
  const olderVersion = index >= 0 ? versions[index + 1] : undefined;
  const text = useQuery(
    { ...queryOptions.versionText(sheetId, selected?.id ?? ''), enabled: selected !== undefined },
    queryClient,
  );
  const olderText = useQuery(
    { ...queryOptions.versionText(sheetId, olderVersion?.id ?? ''), enabled: olderVersion !== undefined },
    queryClient,
  );

  const selection = versionSelection(
    sheetId,
    selected,
    text.data ?? undefined,
    { exists: olderVersion !== undefined, text: olderText.data ?? undefined },
    showChanges,
    members,
  );
  const selectionKey = selection && JSON.stringify(selection);
  useEffect(() => {
    onSelect(selectionKey ? (JSON.parse(selectionKey) as VersionSelection) : null);
  }, [selectionKey, onSelect]);

  return (
    <aside aria-label="Version history" className="flex w-[300px] shrink-0 flex-col border-l">
      <div className="flex h-12 shrink-0 items-center gap-2 px-4">
        <h2 className="flex-1 text-sm font-semibold">Version history</h2>
        <span className="text-xs text-muted-foreground">Show changes</span>
        <Switch label="Show changes" checked={showChanges} onChange={setShowChanges} />
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-2 pb-2">
        <ul>
          <Entry selected={selectedId === current} onClick={() => setSelectedId(current)}>
            <Avatar person={me?.user ?? { name: null }} size={20} />
            <span className="flex min-w-0 flex-col">
              <span className="text-sm font-medium">Current version</span>
              <span className="text-xs text-tertiary">What everyone sees now</span>
            </span>
          </Entry>
        </ul>
        {list.isPending && <p className="px-2 py-3 text-sm text-muted-foreground">Loading…</p>}
        {list.isError && <p className="px-2 pt-3 text-sm text-muted-foreground">{errorMessage(list.error)}</p>}
        {!list.isPending && versions.length === 0 && (
          <p className="px-2 py-3 text-sm text-muted-foreground">{noVersionsText}</p>
        )}
        {groupVersionsByDay(versions).map((group) => (
          <section key={group.day} aria-label={group.day} className="pt-3">
            <Caption className="px-2">{group.day}</Caption>
            <ul className="pt-1">
              {group.versions.map((version) => {
                const editors = membersInOrder(version.editors, members);
                return (
                  <Entry
                    key={version.id}
                    selected={version.id === selectedId}
                    onClick={() => setSelectedId(version.id)}
                  >
                    <span className="flex shrink-0">
                      {versionAvatars(version, members).map((person, at) => (
                        <span key={at} className={cn('flex', at > 0 && '-ml-1.5')}>
                          <Avatar person={person} size={20} ring />
                        </span>
                      ))}
                    </span>
                    <span className="flex min-w-0 flex-col">
                      <span className="text-sm font-medium">{formatTime(version.createdAt)}</span>
                      <span className="truncate text-xs text-tertiary">
                        {describeVersion(version, editors, versions)}
                      </span>
                    </span>
                  </Entry>
                );
              })}
            </ul>
          </section>
        ))}
      </div>
      <p className="shrink-0 border-t px-4 py-3 text-xs text-tertiary">{keptText}</p>
    </aside>
  );
}
