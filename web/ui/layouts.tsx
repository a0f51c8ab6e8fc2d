// Page and settings layouts: the scrolling body of list-like pages, settings sections with
// their rows, and the look of small row buttons.
import type { ComponentProps, ReactNode } from 'react';
import { borderedControlClass } from './button.tsx';
import { cn } from './cn.ts';

/** 28 px high, bordered, on the page colour; 50 % when disabled. */
export const rowButtonClass = cn(borderedControlClass, 'h-7 disabled:pointer-events-none disabled:opacity-50');

/** A scrolling page body whose content is a column of at most 720 px, centred. */
export function PageBody({ className, children, ...props }: ComponentProps<'div'>) {
  return (
    <div data-slot="page-body" className={cn('min-h-0 flex-1 overflow-y-auto px-6 py-5', className)} {...props}>
      <div className="mx-auto flex w-full max-w-[720px] flex-col gap-5 text-sm">{children}</div>
    </div>
  );
}

export interface SettingsSectionProps {
  title: ReactNode;
  action?: ReactNode;
  /** The first section of a page has no space above it. */
  first?: boolean;
  children?: ReactNode;
  className?: string;
}

export function SettingsSection({ title, action, first = false, children, className }: SettingsSectionProps) {
  return (
    <section data-slot="settings-section" className={cn(!first && 'mt-6', className)}>
      <div className="flex min-h-5 items-center justify-between gap-3">
        <h3 className="text-xs font-medium text-tertiary">{title}</h3>
        {action}
      </div>
      <div className="[&>*:last-child]:border-b-0">{children}</div>
    </section>
  );
}

export interface SettingsRowProps {
  label: ReactNode;
  /** A line under the label. */
  detail?: ReactNode;
  control: ReactNode;
  className?: string;
}

export function SettingsRow({ label, detail, control, className }: SettingsRowProps) {
  return (
    <div
      data-slot="settings-row"
      className={cn('flex min-h-14 items-center gap-3 border-b border-border/60 py-2', className)}
    >
      <div className="flex min-w-0 flex-1 flex-col">
        <div className="leading-[18px]">{label}</div>
        {detail != null && <div className="text-xs leading-4 text-tertiary">{detail}</div>}
      </div>
      <div className="flex shrink-0 items-center">{control}</div>
    </div>
  );
}
