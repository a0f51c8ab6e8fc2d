// A saved version, read-only, in place of the sheet: who saved it and when, its title, and its
// lines with their answers; with "Show changes" its lines added and removed against the
// version before it are marked in the editor's colour.
import { useMemo, type CSSProperties } from 'react';
import { assignedNames } from '../../../editor/fallback.ts';
import { HighlightedLine } from '../../../editor/HighlightedLine.tsx';
import { useEngineOptions } from '../../../editor/useEngineOptions.ts';
import { sheetQuery } from '../../../sync/queries.ts';
import { Avatar } from '../../../ui/avatar.tsx';
import { cn } from '../../../ui/cn.ts';
import { displayTitle, formatDay, formatTime } from '../../../ui/format.ts';
import { personPaletteAt } from '../../look.ts';
import { versionDiff } from './diff.ts';
import type { VersionSelection } from './VersionHistoryPanel.tsx';
import { membersInOrder } from './versions.ts';

export interface VersionViewProps {
  version: VersionSelection;
}

function Legend() {
  return (
    <span className="ml-auto flex items-center gap-3 text-muted-foreground">
      <span className="flex items-center gap-1.5">
        <span aria-hidden className="size-2.5 rounded-[2px] bg-added" />
        Added
      </span>
      <span className="flex items-center gap-1.5">
        <span aria-hidden className="size-2.5 rounded-[2px] bg-removed" />
        Removed
      </span>
    </span>
  );
}

export function VersionView({ version: selection }: VersionViewProps) {
  const sheet = sheetQuery(selection.sheetId).data;
  const options = useEngineOptions(
    selection.currency ?? sheet?.currency ?? null,
    selection.rates ?? sheet?.rates ?? null,
  );
  const { body, previous, showChanges, version, editorColor } = selection;
  const lines = useMemo(
    () => versionDiff(body, showChanges ? previous : null, options.get()),
    // The options' version stands for every option that changes answers.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [body, previous, showChanges, options.version],
  );
  const names = useMemo(() => assignedNames(body), [body]);
  const editor = membersInOrder(version.editors.slice(0, 1), sheet?.members)[0];
  const mark = personPaletteAt(editorColor).solid;

  return (
    <section aria-label="Version" className="flex min-w-0 flex-1 flex-col overflow-y-auto pt-5">
      <div className="mx-12 mb-4 flex items-center gap-2 text-[13px]">
        {editor && <Avatar person={editor} size={20} />}
        <span className="font-medium">{editor?.name ?? 'Someone'}</span>
        <span className="text-muted-foreground">
          · {formatDay(version.createdAt)}, {formatTime(version.createdAt)}
        </span>
        <span className="rounded-sm border px-1.5 py-px text-[11px] text-muted-foreground">Read only</span>
        {showChanges && <Legend />}
      </div>
      <h1 className="mx-12 mb-[18px] text-[26px] font-semibold tracking-[-0.02em]">
        {displayTitle(selection.title, sheet?.createdAt ?? version.createdAt)}
      </h1>
      <div role="list" aria-label="Lines" className="grid grid-cols-[1fr_220px] text-[15px] select-text">
        {lines.map((line, index) => (
          <div
            key={index}
            role="listitem"
            data-kind={line.kind}
            className={cn(
              'col-span-2 grid h-8 grid-cols-subgrid items-center border-l-[3px]',
              line.kind === 'added' && 'bg-added',
              line.kind === 'removed' && 'bg-removed text-destructive',
            )}
            style={{ borderLeftColor: line.kind === 'same' ? 'transparent' : mark } as CSSProperties}
          >
            <span
              className={cn(
                'min-w-0 truncate pr-6 pl-[45px] whitespace-pre',
                line.kind === 'removed' && 'line-through decoration-destructive/60',
              )}
            >
              <HighlightedLine text={line.text} result={line.line} names={names} />
            </span>
            <span className="truncate pr-12 text-right font-medium">
              {line.answer && (
                <>
                  {line.answer.value}
                  {line.answer.unit && <span className="font-normal text-muted-foreground"> {line.answer.unit}</span>}
                </>
              )}
            </span>
          </div>
        ))}
      </div>
    </section>
  );
}
