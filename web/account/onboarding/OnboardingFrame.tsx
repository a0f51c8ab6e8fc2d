// The frame of the three onboarding steps: a top bar that moves the window (Back, the step
// bars, Skip), a scrolling body in a column of the frame's width, and a footer row of buttons.
import { ChevronLeftIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { dragRegion } from '../../styles/dragRegion.ts';
import { cn } from '../../ui/cn.ts';

export const onboardingSteps = 3;

export interface OnboardingFrameProps {
  /** 1 to 3. */
  step: number;
  onBack?: () => void;
  onSkip?: () => void;
  /** Of the content column and the footer row, in px. */
  width?: number;
  footer: ReactNode;
  children: ReactNode;
}

const barButtonClass =
  'inline-flex h-8 items-center gap-1 rounded-md px-2 text-sm font-medium text-muted-foreground outline-none hover:text-foreground focus-visible:ring-[3px] focus-visible:ring-ring/50';

export function OnboardingFrame({ step, onBack, onSkip, width = 440, footer, children }: OnboardingFrameProps) {
  return (
    <div data-slot="onboarding" className="flex h-full flex-col bg-background">
      <div {...dragRegion} className="grid h-14 shrink-0 grid-cols-[1fr_auto_1fr] items-center pr-5 pl-[92px]">
        <div className="justify-self-start">
          {onBack && (
            <button type="button" className={barButtonClass} onClick={onBack}>
              <ChevronLeftIcon aria-hidden className="size-4" />
              Back
            </button>
          )}
        </div>
        <div role="img" aria-label={`Step ${step} of ${onboardingSteps}`} className="flex gap-1.5">
          {Array.from({ length: onboardingSteps }, (_, k) => (
            <span
              key={k}
              data-done={k < step ? 'true' : undefined}
              className={cn('h-1 w-10 rounded-sm', k < step ? 'bg-primary' : 'bg-border')}
            />
          ))}
        </div>
        <div className="justify-self-end">
          {onSkip && (
            <button type="button" className={barButtonClass} onClick={onSkip}>
              Skip
            </button>
          )}
        </div>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto pt-7">
        <div className="mx-auto flex max-w-full flex-col gap-[22px] px-px pb-7" style={{ width }}>
          {children}
        </div>
      </div>
      <footer className="flex h-[88px] shrink-0 items-center justify-center border-t">
        <div className="flex max-w-full items-center justify-end gap-2.5" style={{ width }}>
          {footer}
        </div>
      </footer>
    </div>
  );
}

/** A step's title over its line. */
export function StepHeading({ title, text }: { title: string; text: string }) {
  return (
    <div className="flex flex-col gap-2">
      <h1 className="text-[28px] leading-tight font-semibold tracking-[-0.02em]">{title}</h1>
      <p className="text-sm text-muted-foreground">{text}</p>
    </div>
  );
}

/** The footer's buttons: 40 px high, semibold 14 px. */
export const footerButtonClass = 'h-10 px-[22px] text-sm font-semibold has-[>svg]:px-[22px]';

/** An input box: bordered, 40 px, primary border and ring while its field has the focus. */
export const inputBoxClass = cn(
  'flex h-10 items-center gap-1 rounded-lg border bg-background px-3 shadow-xs transition-[color,box-shadow]',
  'focus-within:border-primary focus-within:ring-[3px] focus-within:ring-primary/15',
);

export const fieldLabelClass = 'text-[13px] font-medium text-foreground/80';
export const fieldHelpClass = 'text-xs text-muted-foreground';
