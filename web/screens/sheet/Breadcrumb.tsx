// The header path of a sheet: its first tag, its title and, in a mode of the page, the
// mode's name ("Version history"). The whole path moves the window like the header: the
// shell moves it only for a press on a marked element itself, so every part carries the mark.
import { dragRegion } from '../../styles/dragRegion.ts';
import { cn } from '../../ui/cn.ts';

export interface BreadcrumbProps {
  /** The sheet's first tag; none (or empty) when it has no tag. */
  tag?: string | null;
  title: string;
  /** Follows the title; the title then steps back. */
  extra?: string | null;
}

function Separator() {
  return (
    <span {...dragRegion} aria-hidden="true" className="shrink-0 text-faint">
      ›
    </span>
  );
}

export function Breadcrumb({ tag, title, extra }: BreadcrumbProps) {
  return (
    <div {...dragRegion} className="flex min-w-0 items-center gap-1.5 text-sm">
      {tag ? (
        <>
          <span {...dragRegion} className="max-w-[40%] shrink-0 truncate text-muted-foreground">
            {tag}
          </span>
          <Separator />
        </>
      ) : null}
      <span
        {...dragRegion}
        className={cn('min-w-0 truncate', extra ? 'font-normal text-muted-foreground' : 'font-medium')}
      >
        {title}
      </span>
      {extra ? (
        <>
          <Separator />
          <span {...dragRegion} className="shrink-0 font-medium whitespace-nowrap">
            {extra}
          </span>
        </>
      ) : null}
    </div>
  );
}
