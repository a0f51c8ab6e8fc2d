// The gallery view: the groups' sheets as cards that preview their first lines with answers.
import { LockIcon, PinIcon } from 'lucide-react';
import { useMemo, useRef } from 'react';
import { cardLines, type CardLine } from '../../editor/cards.ts';
import { useEngineOptions } from '../../editor/useEngineOptions.ts';
import { withSheetSettings } from '../../engine/preferences.ts';
import type { EngineOptions } from '../../engine/types.ts';
import type { SheetListItem } from '../../sync/types.ts';
import { AvatarStack } from '../../ui/avatar.tsx';
import { cn } from '../../ui/cn.ts';
import { displayTitle, formatRecent } from '../../ui/format.ts';
import { FirstTag, SelectBox } from './items.tsx';
import { MarqueeBox } from './overlays.tsx';
import type { SheetViewProps } from './SheetTable.tsx';
import { useMarqueeSelection } from './useMarqueeSelection.ts';
import { otherMembers } from './view.ts';

export function SheetGallery(props: SheetViewProps) {
  const { groups, selected, setSelected } = props;
  const viewRef = useRef<HTMLDivElement>(null);
  const box = useMarqueeSelection(viewRef, selected, setSelected);
  // The user's options; each card applies its sheet's currency and rates (not its units).
  const engine = useEngineOptions();
  return (
    <div
      ref={viewRef}
      data-slot="sheet-gallery"
      className="relative min-h-0 flex-1 overflow-y-auto pt-5 pr-3 pb-20 pl-5 text-sm"
    >
      <div className="flex flex-col gap-5">
        {groups.map((group) => (
          <section key={group.key} aria-label={group.label ?? 'Sheets'} data-group-key={group.key}>
            {group.label !== null && (
              <h2 className="mb-2 flex items-center gap-1.5 text-xs font-medium">
                {group.icon === 'pin' && <PinIcon className="size-3.5 text-tertiary" />}
                {group.label}
                <span className="text-muted-foreground">{group.sheets.length}</span>
              </h2>
            )}
            <div className="grid gap-3" style={{ gridTemplateColumns: 'repeat(auto-fill, minmax(240px, 1fr))' }}>
              {group.sheets.map((sheet) => (
                <SheetCard
                  key={sheet.id}
                  {...props}
                  sheet={sheet}
                  options={engine.get()}
                  optionsVersion={engine.version}
                />
              ))}
            </div>
          </section>
        ))}
      </div>
      <MarqueeBox box={box} />
    </div>
  );
}

interface SheetCardProps extends SheetViewProps {
  sheet: SheetListItem;
  options: EngineOptions;
  /** Changes whenever the options change in a way that alters answers. */
  optionsVersion: string;
}

/** The card's lines; a failing evaluation shows the lines without answers. */
function previewLines(sheet: SheetListItem, options: EngineOptions): CardLine[] {
  const own = withSheetSettings(options, sheet.currency, sheet.rates, null);
  try {
    return cardLines(sheet.preview ?? '', own);
  } catch {
    return plainLines(sheet.preview ?? '');
  }
}

function plainLines(text: string): CardLine[] {
  return text
    .split('\n')
    .filter((line) => line.trim() !== '' && !line.trim().startsWith('//'))
    .slice(0, 3)
    .map((line) => ({ text: line, answer: null }));
}

function SheetCard({
  sheet,
  tags,
  selected,
  userId,
  options,
  optionsVersion,
  onToggle,
  onClick,
  onDoubleClick,
}: SheetCardProps) {
  const checked = selected.has(sheet.id);
  const anySelected = selected.size > 0;
  const title = displayTitle(sheet.title, sheet.createdAt);
  const ratesKey = JSON.stringify(sheet.rates ?? null);
  const lines = useMemo(
    () => (sheet.locked ? [] : previewLines(sheet, options)),
    // The options object is kept while its version stays; the sheet's settings by value.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [sheet.locked, sheet.preview, sheet.currency, ratesKey, optionsVersion],
  );
  const others = otherMembers(sheet, userId);
  return (
    <div
      role="button"
      tabIndex={0}
      aria-label={title}
      aria-pressed={anySelected ? checked : undefined}
      data-marquee-item
      data-sheet-id={sheet.id}
      className={cn(
        'group/item relative flex cursor-default flex-col gap-2 rounded-[10px] bg-background p-2 outline-none',
        checked
          ? 'shadow-[0_0_0_2px_var(--primary)]'
          : 'shadow-[0_0_0_1px_rgb(0_0_0/0.08)] hover:shadow-[0_0_0_1px_rgb(0_0_0/0.16)] focus-visible:shadow-[0_0_0_2px_var(--ring)]',
      )}
      onClick={(event) => onClick(sheet.id, event)}
      onDoubleClick={() => onDoubleClick(sheet.id)}
      onKeyDown={(event) => {
        if ((event.key === 'Enter' || event.key === ' ') && event.target === event.currentTarget) {
          event.preventDefault();
          onClick(sheet.id, event);
        }
      }}
    >
      <div data-slot="card-preview" className="h-24 overflow-hidden rounded-[8px] text-xs leading-[22px]">
        {sheet.locked ? (
          <div className="flex h-full flex-col items-center justify-center gap-1 bg-sidebar text-muted-foreground">
            <LockIcon className="size-4" />
            <span>Locked</span>
          </div>
        ) : lines.length === 0 ? (
          <div className="px-2 py-1 text-faint">Empty</div>
        ) : (
          <div className="px-2 py-1">
            {lines.map((line, i) => (
              <div key={i} data-slot="card-line" className="flex gap-2">
                <span className="min-w-0 flex-1 truncate">{line.text}</span>
                {line.answer !== null && (
                  <span className="shrink-0 text-muted-foreground" data-slot="card-answer">
                    {line.answer}
                  </span>
                )}
              </div>
            ))}
          </div>
        )}
      </div>
      <div className="flex min-w-0 items-center gap-1.5">
        {sheet.pinnedAt != null && <PinIcon className="size-3.5 shrink-0 text-tertiary" />}
        <span className="min-w-0 flex-1 truncate font-medium">{title}</span>
        <FirstTag sheet={sheet} tags={tags} />
      </div>
      <div className="flex h-5 items-center justify-between">
        <span className="text-xs text-muted-foreground">{formatRecent(sheet.editedAt)}</span>
        <AvatarStack people={others} />
      </div>
      <SelectBox
        sheet={sheet}
        checked={checked}
        anySelected={anySelected}
        onToggle={onToggle}
        className="absolute -top-1.5 -left-1.5 size-[18px] shadow-sm"
      />
    </div>
  );
}
