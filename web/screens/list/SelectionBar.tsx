// The bar over the bottom of the sheet list while sheets are selected: select all or none,
// add a tag, duplicate, lock or unlock, delete, clear; with the shortcuts of those actions.
import { XIcon } from 'lucide-react';
import { useEffect, useRef, useState, type ComponentProps, type ReactNode } from 'react';
import type { Tag } from '../../sync/types.ts';
import { sheetsQuery } from '../../sync/queries.ts';
import { Button } from '../../ui/button.tsx';
import { cn } from '../../ui/cn.ts';
import { ConfirmDialog } from '../../ui/confirmDialog.tsx';
import { Kbd } from '../../ui/labels.tsx';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from '../../ui/menu.tsx';
import { isTypingTarget } from '../actions/typing.ts';
import { hasModKey, matchesShortcut, shortcutLabel, type ShortcutId } from '../shortcuts.ts';
import { anyLayerOpen } from './layers.ts';
import {
  addTagToSheets,
  deleteSheets,
  duplicateSheets,
  leaveQuestion,
  leaveText,
  lockSheets,
  notOwned,
  unlockSheets,
} from './selectionActions.ts';

export interface SelectionBarProps {
  ids: ReadonlySet<string>;
  /** The user's sheet tags, in tag order. */
  tags: readonly Tag[];
  /** Every sheet of the visible order is selected. */
  allPicked: boolean;
  onSelectAll(): void;
  onClear(): void;
}

function BarButton({
  children,
  shortcut,
  className,
  ...props
}: { children: ReactNode; shortcut?: ShortcutId } & ComponentProps<typeof Button>) {
  return (
    <Button variant="ghost" size="sm" className={cn('h-8 gap-1.5 px-2', className)} {...props}>
      {children}
      {shortcut && <Kbd>{shortcutLabel(shortcut)}</Kbd>}
    </Button>
  );
}

export function SelectionBar({ ids, tags, allPicked, onSelectAll, onClear }: SelectionBarProps) {
  const sheets = sheetsQuery().data ?? [];
  const chosen = sheets.filter((sheet) => ids.has(sheet.id));
  const allLocked = chosen.length > 0 && chosen.every((sheet) => sheet.locked);
  // The question before leaving shared sheets; the count stays while the dialog closes.
  const [asking, setAsking] = useState({ open: false, count: 0 });
  const running = useRef(false);

  // Each action runs alone: a second press while one runs does nothing.
  const once = (action: () => Promise<unknown>) => {
    if (running.current) return;
    running.current = true;
    void action().finally(() => {
      running.current = false;
    });
  };
  const duplicate = () =>
    once(async () => {
      if (await duplicateSheets(ids)) onClear();
    });
  const lockOrUnlock = () => once(() => (allLocked ? unlockSheets(ids) : lockSheets(ids)));
  const remove = async () => {
    await deleteSheets(ids);
    onClear();
  };
  const askOrDelete = () => {
    const others = notOwned(ids).length;
    if (others > 0) setAsking({ open: true, count: others });
    else once(remove);
  };

  const actions = useRef({ duplicate, lockOrUnlock, askOrDelete });
  useEffect(() => {
    actions.current = { duplicate, lockOrUnlock, askOrDelete };
  });
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!hasModKey(event) || event.shiftKey || event.altKey) return;
      if (isTypingTarget(event.target) || anyLayerOpen()) return;
      const run = matchesShortcut(event, 'duplicate')
        ? actions.current.duplicate
        : matchesShortcut(event, 'lock')
          ? actions.current.lockOrUnlock
          : matchesShortcut(event, 'trash')
            ? actions.current.askOrDelete
            : null;
      if (!run) return;
      event.preventDefault();
      run();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  return (
    <>
      <div
        role="toolbar"
        aria-label={`${ids.size} selected`}
        data-slot="selection-bar"
        className={cn(
          'absolute bottom-6 left-1/2 z-30 flex h-11 -translate-x-1/2 items-center gap-0.5 rounded-[10px] bg-background px-2 text-sm whitespace-nowrap',
          'shadow-[0_0_0_1px_rgb(0_0_0/0.06),0_8px_24px_rgb(0_0_0/0.14)]',
          'animate-in duration-200 fade-in-0 slide-in-from-bottom-2',
        )}
      >
        <span className="px-2 font-medium">{ids.size} selected</span>
        <BarButton shortcut="selectAll" onClick={onSelectAll}>
          {allPicked ? 'Deselect all' : 'Select all'}
        </BarButton>
        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <BarButton>Add tag</BarButton>
          </DropdownMenuTrigger>
          <DropdownMenuContent side="top" align="center" sideOffset={8}>
            {tags.length === 0 ? (
              <div className="px-2 py-1.5 text-sm text-muted-foreground">No sheet tags yet</div>
            ) : (
              tags.map((tag) => (
                <DropdownMenuItem key={tag.id} onSelect={() => void addTagToSheets(ids, tag.id)}>
                  {tag.name}
                </DropdownMenuItem>
              ))
            )}
          </DropdownMenuContent>
        </DropdownMenu>
        <BarButton shortcut="duplicate" onClick={duplicate}>
          Duplicate
        </BarButton>
        <BarButton shortcut="lock" onClick={lockOrUnlock}>
          {allLocked ? 'Unlock' : 'Lock'}
        </BarButton>
        <BarButton shortcut="trash" className="text-destructive hover:text-destructive" onClick={askOrDelete}>
          Delete
        </BarButton>
        <div role="separator" aria-orientation="vertical" className="mx-1 h-5 w-px bg-border" />
        <BarButton aria-label="Clear selection" onClick={onClear}>
          <XIcon className="size-4" />
          <Kbd>esc</Kbd>
        </BarButton>
      </div>
      <ConfirmDialog
        open={asking.open}
        onOpenChange={(open) => setAsking((was) => ({ ...was, open }))}
        title={leaveQuestion(asking.count)}
        text={leaveText}
        action="Leave"
        onConfirm={() => once(remove)}
      />
    </>
  );
}
