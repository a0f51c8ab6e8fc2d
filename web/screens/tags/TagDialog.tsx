// Making, renaming and deleting a sheet tag. The caller draws the dialog while it is open;
// every way of closing it (success included) runs onClose.
import { useState, type FormEvent } from 'react';
import { refreshTagsAndSheets } from '../../editor/sheetTexts.ts';
import { api } from '../../sync/client.ts';
import { errorMessage } from '../../sync/errorMessages.ts';
import type { Tag } from '../../sync/types.ts';
import { Button } from '../../ui/button.tsx';
import { cn } from '../../ui/cn.ts';
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from '../../ui/dialog.tsx';
import { showToast } from '../../ui/toast.tsx';
import { tagNameLimit } from '../shell/TagRenameField.tsx';

export interface TagDialogProps {
  /** The tag to edit; none makes a new one. */
  tag: Tag | null;
  onClose(): void;
  /** Receives the new tag after a creation. */
  onCreated?(tag: Tag): void;
}

export function TagDialog({ tag, onClose, onCreated }: TagDialogProps) {
  const [name, setName] = useState(tag?.name ?? '');
  const [busy, setBusy] = useState(false);
  const trimmed = name.trim();

  /** Runs a server call; a refusal is shown and the dialog stays as it is. */
  async function run(call: () => Promise<void>): Promise<void> {
    setBusy(true);
    try {
      await call();
    } catch (error) {
      showToast.error(errorMessage(error));
      setBusy(false);
      return;
    }
    onClose();
  }

  function submit(event: FormEvent): void {
    event.preventDefault();
    if (trimmed === '' || busy) return;
    void run(async () => {
      if (tag) {
        await api.renameTag(tag.id, trimmed);
        refreshTagsAndSheets();
      } else {
        const made = await api.createTag(trimmed);
        refreshTagsAndSheets();
        onCreated?.(made);
      }
    });
  }

  function deleteTag(): void {
    if (!tag || busy) return;
    void run(async () => {
      await api.deleteTag(tag.id);
      refreshTagsAndSheets();
    });
  }

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-[380px]" aria-describedby={undefined}>
        <form onSubmit={submit} className="grid gap-4" noValidate>
          <DialogHeader>
            <DialogTitle>{tag ? 'Edit sheet tag' : 'New sheet tag'}</DialogTitle>
          </DialogHeader>
          <input
            autoFocus
            aria-label="Name"
            placeholder="Travel"
            maxLength={tagNameLimit}
            spellCheck={false}
            autoComplete="off"
            value={name}
            onChange={(event) => setName(event.target.value)}
            className={cn(
              'h-9 w-full rounded-md border border-input bg-background px-3 text-sm text-foreground outline-none',
              'placeholder:text-faint focus-visible:border-primary focus-visible:ring-[3px] focus-visible:ring-ring/30',
            )}
          />
          <DialogFooter>
            {tag && (
              <Button
                type="button"
                variant="ghost"
                className="text-destructive hover:text-destructive sm:mr-auto"
                disabled={busy}
                onClick={deleteTag}
              >
                Delete tag
              </Button>
            )}
            <Button type="submit" disabled={trimmed === '' || busy}>
              {tag ? 'Save' : 'Create'}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
