// Small labels: a pill (sheet tags in lists and cards), a caption and a key chip.
import type { ComponentProps } from 'react';
import { cn } from './cn.ts';

/** 22 px high, bordered, cut with an ellipsis and never wider than its space. */
export function Pill({ className, children, ...props }: ComponentProps<'span'>) {
  return (
    <span
      data-slot="pill"
      className={cn(
        'inline-flex h-[22px] max-w-full min-w-0 items-center rounded-full border px-2 text-xs font-medium',
        className,
      )}
      {...props}
    >
      <span className="truncate">{children}</span>
    </span>
  );
}

export function Caption({ className, ...props }: ComponentProps<'span'>) {
  return <span data-slot="caption" className={cn('text-xs font-medium text-tertiary', className)} {...props} />;
}

/** A key chip: shortcut labels, "esc". */
export function Kbd({ className, ...props }: ComponentProps<'kbd'>) {
  return (
    <kbd
      data-slot="kbd"
      className={cn('rounded-sm bg-muted px-1.5 py-0.5 font-sans text-[11px] text-muted-foreground', className)}
      {...props}
    />
  );
}
