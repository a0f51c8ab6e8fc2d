// What the table and the gallery draw over their sheets while a gesture runs: the marquee's
// box and the label that follows a dragged set of sheets.
import { FileTextIcon } from 'lucide-react';
import type { SheetListItem } from '../../sync/types.ts';
import { displayTitle } from '../../ui/format.ts';
import type { SheetGroup } from './order.ts';
import type { DragState } from './useDragToGroup.ts';
import type { MarqueeBoxRect } from './useMarqueeSelection.ts';

/** Drawn in the scrolling view's content coordinates (the view is its positioning parent). */
export function MarqueeBox({ box }: { box: MarqueeBoxRect | null }) {
  if (!box) return null;
  return (
    <div
      data-slot="marquee-box"
      aria-hidden
      className="pointer-events-none absolute z-20 rounded-[3px] border border-primary/60 bg-primary/10"
      style={{ left: box.left, top: box.top, width: box.width, height: box.height }}
    />
  );
}

function findSheet(groups: readonly SheetGroup[], id: string): SheetListItem | undefined {
  for (const group of groups) {
    const sheet = group.sheets.find((each) => each.id === id);
    if (sheet) return sheet;
  }
  return undefined;
}

/** 12 px right of and 10 px below the pointer: what is dragged and, over a target, where to. */
export function DragGhost({ drag, groups }: { drag: DragState | null; groups: readonly SheetGroup[] }) {
  if (!drag) return null;
  const first = drag.ids.length === 1 ? findSheet(groups, drag.ids[0]!) : undefined;
  const what =
    drag.ids.length > 1 ? `${drag.ids.length} sheets` : first ? displayTitle(first.title, first.createdAt) : '';
  const target = drag.over === null ? undefined : groups.find((group) => group.key === drag.over);
  return (
    <div
      data-slot="drag-ghost"
      aria-hidden
      className="pointer-events-none fixed z-50 flex max-w-[260px] items-center gap-1.5 rounded-md bg-background px-2 py-1 text-sm shadow-lg ring-1 ring-black/5"
      style={{ left: drag.x + 12, top: drag.y + 10 }}
    >
      <FileTextIcon className="size-3.5 shrink-0 text-muted-foreground" />
      <span className="truncate">{what}</span>
      {target && <span className="shrink-0 text-muted-foreground">→ {target.label ?? ''}</span>}
    </div>
  );
}
