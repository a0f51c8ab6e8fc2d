// The Trash: the sheets the user moved there, the days each has left before the server
// deletes it for good, and restoring, deleting one forever or emptying it all. Nothing
// changes in the cache before the server's answer; each success fetches the trash and the
// sheet list again.
import { RotateCcwIcon, Trash2Icon } from 'lucide-react';
import { useState } from 'react';
import { queryClient, queryKeys, tagName } from '../../sync/cache.ts';
import { api } from '../../sync/client.ts';
import { errorMessage } from '../../sync/errorMessages.ts';
import { tagsQuery, trashQuery } from '../../sync/queries.ts';
import type { Tag, TrashItem } from '../../sync/types.ts';
import { cn } from '../../ui/cn.ts';
import { ConfirmDialog } from '../../ui/confirmDialog.tsx';
import { daysUntil, displayTitle, formatDay } from '../../ui/format.ts';
import { PageBody, rowButtonClass } from '../../ui/layouts.tsx';
import { showToast } from '../../ui/toast.tsx';
import { HeaderSpacer, PageHeader } from '../shell/PageHeader.tsx';

/** A day count left at or under this is drawn in the owes colour. */
export const soonDays = 7;

/** "<n> day left" or "<n> days left". */
export function daysLeftText(days: number): string {
  return `${days} ${days === 1 ? 'day' : 'days'} left`;
}

/** The text of the Empty Trash confirmation. */
export function emptyTrashText(count: number): string {
  return `${count === 1 ? 'The sheet' : `All ${count} sheets`} and their versions will be deleted for good, for everyone in them.`;
}

type Pending = { kind: 'all' } | { kind: 'one'; item: TrashItem };

/** Runs a server call; a success fetches the trash and the sheet list again, a refusal is shown. */
async function change(call: () => Promise<unknown>): Promise<void> {
  try {
    await call();
  } catch (error) {
    showToast.error(errorMessage(error));
    return;
  }
  void queryClient.invalidateQueries({ queryKey: queryKeys.trash, exact: true });
  void queryClient.invalidateQueries({ queryKey: queryKeys.sheets, exact: true });
}

const itemTitle = (item: TrashItem) => displayTitle(item.title, item.createdAt);

export function TrashPage() {
  const items = trashQuery().data;
  const tags = tagsQuery().data;
  // The question stays as it was while its dialog fades out.
  const [pending, setPending] = useState<Pending>({ kind: 'all' });
  const [asking, setAsking] = useState(false);
  const ask = (question: Pending) => {
    setPending(question);
    setAsking(true);
  };
  const count = items?.length ?? 0;

  return (
    <div className="flex h-full min-h-0 flex-col">
      <PageHeader>
        <h1 className="font-semibold">Trash</h1>
        <HeaderSpacer />
        <button
          type="button"
          className={cn(rowButtonClass, 'text-destructive hover:text-destructive')}
          disabled={count === 0}
          onClick={() => ask({ kind: 'all' })}
        >
          Empty Trash
        </button>
      </PageHeader>
      <PageBody className="[&>div]:gap-3">
        <p className="text-muted-foreground">
          Sheets stay here for 30 days, then they and their versions are deleted for good. A shared sheet in your Trash
          is hidden from everyone in it until you restore it.
        </p>
        {items && items.length === 0 && (
          <div className="flex flex-col items-center gap-2 py-16 text-muted-foreground">
            <Trash2Icon aria-hidden className="size-6 text-tertiary" />
            The Trash is empty.
          </div>
        )}
        {items && items.length > 0 && (
          <ul aria-label="Sheets in the Trash" className="border-t">
            {items.map((item) => (
              <TrashRow
                key={item.id}
                item={item}
                tags={tags}
                onRestore={() => void change(() => api.restore(item.id))}
                onDelete={() => ask({ kind: 'one', item })}
              />
            ))}
          </ul>
        )}
      </PageBody>
      <ConfirmDialog
        open={asking}
        onOpenChange={setAsking}
        title={pending.kind === 'one' ? `Delete “${itemTitle(pending.item)}” forever?` : 'Empty the Trash?'}
        text={
          pending.kind === 'one'
            ? 'The sheet and its versions will be deleted for good, for everyone in it.'
            : emptyTrashText(count)
        }
        action={pending.kind === 'one' ? 'Delete forever' : 'Empty Trash'}
        onConfirm={() => {
          if (pending.kind === 'one') void change(() => api.deleteForever(pending.item.id));
          else void change(() => api.emptyTrash());
        }}
      />
    </div>
  );
}

interface TrashRowProps {
  item: TrashItem;
  tags: Tag[] | undefined;
  onRestore(): void;
  onDelete(): void;
}

function TrashRow({ item, tags, onRestore, onDelete }: TrashRowProps) {
  const tag = item.tagIds[0] === undefined ? undefined : tagName(tags, item.tagIds[0]);
  const days = daysUntil(item.purgeAt);
  return (
    <li data-slot="trash-row" className="flex h-14 items-center gap-3 border-b border-border/60 last:border-b-0">
      <span aria-hidden className="w-[15px] shrink-0 text-center text-tertiary">
        ≡
      </span>
      <div className="flex min-w-0 flex-1 flex-col">
        <div className="flex min-w-0 items-center gap-2">
          <span className="min-w-0 truncate font-medium">{itemTitle(item)}</span>
          {tag !== undefined && (
            <span className="shrink-0 rounded-[5px] bg-selected px-1.5 text-xs text-muted-foreground">{tag}</span>
          )}
        </div>
        <div className="truncate text-xs text-tertiary">
          Moved here {formatDay(item.deletedAt)} ·{' '}
          <span className={cn(days <= soonDays && 'text-owes')}>{daysLeftText(days)}</span>
        </div>
      </div>
      <button type="button" aria-label="Restore" className={rowButtonClass} onClick={onRestore}>
        <RotateCcwIcon aria-hidden className="size-3.5" />
        <span className="max-[480px]:hidden">Restore</span>
      </button>
      <button
        type="button"
        aria-label="Delete forever"
        className={cn(
          'inline-flex h-7 shrink-0 items-center rounded-md px-2.5 text-sm font-medium text-destructive outline-none',
          'hover:bg-destructive/10 focus-visible:ring-[3px] focus-visible:ring-ring/50',
        )}
        onClick={onDelete}
      >
        <span className="max-[480px]:hidden">Delete forever</span>
        <Trash2Icon aria-hidden className="size-3.5 min-[480px]:hidden" />
      </button>
    </li>
  );
}
