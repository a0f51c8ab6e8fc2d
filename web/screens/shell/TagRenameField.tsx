// Renaming a sheet tag in place in the sidebar: Enter or leaving the field saves, Escape
// cancels; whichever comes first finishes, and the row comes back at once.
import { HashIcon } from 'lucide-react';
import { useEffect, useRef, type KeyboardEvent } from 'react';
import { refreshTagsAndSheets } from '../../editor/sheetTexts.ts';
import { api } from '../../sync/client.ts';
import { errorMessage } from '../../sync/errorMessages.ts';
import type { Tag } from '../../sync/types.ts';
import { showToast } from '../../ui/toast.tsx';

export const tagNameLimit = 40;

/** Sends the rename when the trimmed name is new and not empty; the sidebar follows the refresh. */
export function renameTag(tag: Tag, text: string): void {
  const name = text.trim();
  if (name === '' || name === tag.name) return;
  api.renameTag(tag.id, name).then(refreshTagsAndSheets, (error: unknown) => {
    showToast.error(errorMessage(error));
  });
}

export interface TagRenameFieldProps {
  tag: Tag;
  /** Called once, when the rename is saved or cancelled (before the server answers). */
  onDone: () => void;
}

export function TagRenameField({ tag, onDone }: TagRenameFieldProps) {
  const field = useRef<HTMLInputElement>(null);
  const finished = useRef(false);

  // After the menu that asked for the rename has let go of the focus.
  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      const input = field.current;
      if (!input) return;
      input.focus();
      input.setSelectionRange(0, input.value.length, 'backward');
      input.scrollLeft = 0;
    });
    return () => cancelAnimationFrame(frame);
  }, []);

  const finish = (save: boolean) => {
    if (finished.current) return;
    finished.current = true;
    if (save) renameTag(tag, field.current?.value ?? '');
    onDone();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      finish(true);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      finish(false);
    }
  };

  return (
    <div className="flex h-[30px] items-center gap-2.5 rounded-md bg-selected px-2">
      <span className="flex w-[15px] shrink-0 justify-center text-tertiary">
        <HashIcon aria-hidden className="size-[15px]" />
      </span>
      <input
        ref={field}
        defaultValue={tag.name}
        maxLength={tagNameLimit}
        aria-label={`Rename ${tag.name}`}
        spellCheck={false}
        autoComplete="off"
        className="h-full min-w-0 flex-1 bg-transparent font-medium text-foreground outline-none"
        onKeyDown={onKeyDown}
        onBlur={() => finish(true)}
      />
    </div>
  );
}
