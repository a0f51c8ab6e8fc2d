// The row of filters under the sheet list's header: the tag, shared with me, locked; the
// grouping and the sort.
import { CheckIcon, ChevronDownIcon, LockIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import type { Tag } from '../../sync/types.ts';
import { cn } from '../../ui/cn.ts';
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '../../ui/menu.tsx';
import { sheetSortOf, sheetSorts } from './order.ts';
import { effectiveGrouping, type SheetListScope, type SheetsView } from './view.ts';

const check = (on: boolean) => <CheckIcon className={cn('ml-auto size-4', !on && 'invisible')} />;

export interface ChoiceMenuProps {
  /** What the button shows; the item of this label carries the check mark. */
  value: string;
  items: readonly (readonly [label: string, action: () => void])[];
  'aria-label'?: string;
}

/** A 26 px button on the fill colour showing the value; its menu opens aligned to its end. */
export function ChoiceMenu({ value, items, 'aria-label': label }: ChoiceMenuProps) {
  return (
    <DropdownMenu>
      <DropdownMenuTrigger
        aria-label={label}
        className="flex h-[26px] shrink-0 items-center gap-1 rounded-md bg-muted px-2 text-xs font-medium"
      >
        {value}
        <ChevronDownIcon className="size-3 text-muted-foreground" />
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end">
        {items.map(([itemLabel, action]) => (
          <DropdownMenuItem key={itemLabel} onSelect={action}>
            {itemLabel}
            {check(itemLabel === value)}
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

const chipClass = (on: boolean) =>
  cn(
    'flex h-[26px] shrink-0 items-center gap-1 rounded-full border px-2.5 text-xs font-medium',
    on ? 'border-primary/40 bg-primary/10 text-primary' : 'text-muted-foreground hover:text-foreground',
  );

function Chip({ on, onClick, children }: { on: boolean; onClick(): void; children: ReactNode }) {
  return (
    <button type="button" aria-pressed={on} className={chipClass(on)} onClick={onClick}>
      {children}
    </button>
  );
}

export interface FilterRowProps {
  scope: SheetListScope;
  view: SheetsView;
  tags: readonly Tag[];
  onChange(change: Partial<SheetsView>): void;
}

export function FilterRow({ scope, view, tags, onChange }: FilterRowProps) {
  const tagName = view.tag == null ? 'any' : (tags.find((tag) => tag.id === view.tag)?.name ?? 'any');
  return (
    <div
      data-slot="filter-row"
      className="flex h-11 shrink-0 items-center gap-2 overflow-x-auto border-b px-4 [scrollbar-width:none] [&::-webkit-scrollbar]:hidden"
    >
      {scope !== 'tag' && (
        <DropdownMenu>
          <DropdownMenuTrigger className={chipClass(view.tag != null)}>
            Tag: {tagName}
            <ChevronDownIcon className="size-3" />
          </DropdownMenuTrigger>
          <DropdownMenuContent align="start">
            <DropdownMenuItem onSelect={() => onChange({ tag: null })}>Any tag</DropdownMenuItem>
            <DropdownMenuSeparator />
            {tags.map((tag) => (
              <DropdownMenuItem key={tag.id} onSelect={() => onChange({ tag: tag.id })}>
                {tag.name}
                {check(tag.id === view.tag)}
              </DropdownMenuItem>
            ))}
          </DropdownMenuContent>
        </DropdownMenu>
      )}
      <Chip on={Boolean(view.sharedWithMe)} onClick={() => onChange({ sharedWithMe: !view.sharedWithMe })}>
        Shared with me
      </Chip>
      <Chip on={Boolean(view.locked)} onClick={() => onChange({ locked: !view.locked })}>
        <LockIcon className="size-3" />
        Locked
      </Chip>
      <div className="min-w-4 flex-1" />
      <span className="shrink-0 text-xs text-muted-foreground">Group by</span>
      <ChoiceMenu
        aria-label="Group by"
        value={effectiveGrouping(view) === 'tag' ? 'Tag' : 'None'}
        items={[
          ['Tag', () => onChange({ group: 'tag' })],
          ['None', () => onChange({ group: 'none' })],
        ]}
      />
      <span className="shrink-0 text-xs text-muted-foreground">Sort</span>
      <ChoiceMenu
        aria-label="Sort"
        value={sheetSortOf(view.sort).label}
        items={sheetSorts.map((sort) => [sort.label, () => onChange({ sort: sort.key })] as const)}
      />
    </div>
  );
}
