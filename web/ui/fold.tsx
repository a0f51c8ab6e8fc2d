// Folding sections and the window's set of folded section ids, kept on the device under
// "vorlin.folded" (a JSON array of ids). The set is read once when the interface loads;
// other windows do not follow later changes.
import { ChevronRightIcon } from 'lucide-react';
import { useId, useSyncExternalStore, type ReactNode } from 'react';
import { cn } from './cn.ts';

const foldedKey = 'vorlin.folded';

function readFolded(): ReadonlySet<string> {
  try {
    const stored: unknown = JSON.parse(localStorage.getItem(foldedKey) ?? '[]');
    if (Array.isArray(stored) && stored.every((id) => typeof id === 'string')) return new Set(stored);
  } catch {
    // Unreadable storage or text that is not JSON: every section starts open.
  }
  return new Set();
}

let folded: ReadonlySet<string> = readFolded();
const listeners = new Set<() => void>();

export const FoldStore = {
  /** The folded ids; a new set after every change. */
  get(): ReadonlySet<string> {
    return folded;
  },
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  },
};

/** Folds or unfolds a section, stores the set and tells every listener (even when nothing changed). */
export function setFolded(id: string, fold: boolean): void {
  const next = new Set(folded);
  if (fold) next.add(id);
  else next.delete(id);
  folded = next;
  try {
    localStorage.setItem(foldedKey, JSON.stringify([...next]));
  } catch {
    // The change holds for this window.
  }
  for (const listener of [...listeners]) listener();
}

/** Whether the section is folded; the caller is drawn again when it changes. */
export function useFolded(id: string): boolean {
  return useSyncExternalStore(
    FoldStore.subscribe,
    () => folded.has(id),
    () => false,
  );
}

export interface FoldSectionProps {
  /** The fold id, such as "sidebar.pinned". */
  id: string;
  title: ReactNode;
  /** Sits at the end of the title row (an add button, say). */
  action?: ReactNode;
  children: ReactNode;
  className?: string;
}

/** A title row that folds and unfolds the body below it; a folded body takes no focus or pointer. */
export function FoldSection({ id, title, action, children, className }: FoldSectionProps) {
  const isFolded = useFolded(id);
  const bodyId = useId();
  return (
    <div data-slot="fold-section" data-folded={isFolded || undefined} className={className}>
      <div className="group/fold flex items-center">
        <button
          type="button"
          aria-expanded={!isFolded}
          aria-controls={bodyId}
          onClick={() => setFolded(id, !isFolded)}
          className={cn(
            'flex min-w-0 flex-1 items-center gap-1 rounded-sm px-2 py-1 text-left text-xs font-medium text-tertiary',
            'outline-none hover:text-muted-foreground focus-visible:ring-[3px] focus-visible:ring-ring/50',
          )}
        >
          <span className="truncate">{title}</span>
          <ChevronRightIcon
            aria-hidden
            className={cn(
              'size-3 shrink-0 transition-[transform,opacity] duration-200',
              isFolded ? 'opacity-100' : 'rotate-90 opacity-0 group-hover/fold:opacity-100',
            )}
          />
        </button>
        {action}
      </div>
      <div
        id={bodyId}
        inert={isFolded}
        className={cn(
          'grid transition-[grid-template-rows,opacity] duration-200 ease-out',
          isFolded ? 'grid-rows-[0fr] opacity-0' : 'grid-rows-[1fr] opacity-100',
        )}
      >
        <div className="min-h-0 overflow-hidden">{children}</div>
      </div>
    </div>
  );
}
