// Parts that rows and cards share: the selection checkbox and the first-tag pill.
import { CheckIcon } from 'lucide-react';
import type { SheetListItem, Tag } from '../../sync/types.ts';
import { cn } from '../../ui/cn.ts';
import { displayTitle } from '../../ui/format.ts';
import { Pill } from '../../ui/labels.tsx';

export interface SelectBoxProps {
  sheet: SheetListItem;
  checked: boolean;
  /** Shown on every item while any sheet is selected; else only under the pointer (`group/item`). */
  anySelected: boolean;
  onToggle(id: string): void;
  className?: string;
}

/** Toggles its sheet and does nothing else: no click rule, no marquee. */
export function SelectBox({ sheet, checked, anySelected, onToggle, className }: SelectBoxProps) {
  return (
    <button
      type="button"
      role="checkbox"
      aria-checked={checked}
      aria-label={`Select ${displayTitle(sheet.title, sheet.createdAt)}`}
      data-no-marquee
      className={cn(
        'flex shrink-0 items-center justify-center rounded-[4px] border transition-opacity',
        checked ? 'border-primary bg-primary text-white' : 'border-input bg-background',
        anySelected || checked ? 'opacity-100' : 'opacity-0 group-hover/item:opacity-100 focus-visible:opacity-100',
        className,
      )}
      onClick={(event) => {
        event.stopPropagation();
        onToggle(sheet.id);
      }}
      onDoubleClick={(event) => event.stopPropagation()}
    >
      {checked && <CheckIcon className="size-3" strokeWidth={3} />}
    </button>
  );
}

/** The sheet's first tag (`tagIds` entry 0) as a pill, when a tag of that id exists. */
export function FirstTag({ sheet, tags }: { sheet: SheetListItem; tags: readonly Tag[] }) {
  const first = sheet.tagIds[0];
  const tag = first === undefined ? undefined : tags.find((each) => each.id === first);
  return tag ? <Pill className="text-muted-foreground">{tag.name}</Pill> : null;
}
