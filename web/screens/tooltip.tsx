// The tooltip context around the whole interface (Radix Tooltip), and the one tooltip look.
// The context's own default delay is 0 ms; the application root gives it 400 ms.
import { Tooltip as TooltipPrimitive } from 'radix-ui';
import type { ComponentProps, ReactElement, ReactNode } from 'react';
import { cn } from '../ui/cn.ts';

export function TooltipProvider({ delayDuration = 0, ...props }: ComponentProps<typeof TooltipPrimitive.Provider>) {
  return <TooltipPrimitive.Provider delayDuration={delayDuration} {...props} />;
}

export interface TooltipProps extends Omit<ComponentProps<typeof TooltipPrimitive.Content>, 'content' | 'children'> {
  /** The tooltip's text; runs of spaces show as written ("Search  Ctrl+K"). */
  content: ReactNode;
  /** The element the tooltip belongs to (it receives the pointer and focus handlers and a ref). */
  children: ReactElement;
}

/**
 * A tooltip on its child, shown on hover and keyboard focus, 4 px from it. Its text is never
 * hovered, so leaving the child closes it at once: a tooltip that spreads over a neighbouring
 * button does not stay open while the pointer rests there.
 */
export function Tooltip({ content, children, className, sideOffset = 4, ...props }: TooltipProps) {
  return (
    <TooltipPrimitive.Root disableHoverableContent>
      <TooltipPrimitive.Trigger asChild>{children}</TooltipPrimitive.Trigger>
      <TooltipPrimitive.Portal>
        <TooltipPrimitive.Content
          data-slot="tooltip-content"
          sideOffset={sideOffset}
          className={cn(
            'z-50 rounded-md bg-foreground px-2 py-1 text-xs whitespace-pre text-background',
            'animate-in fade-in-0 zoom-in-95 data-[state=closed]:animate-out data-[state=closed]:fade-out-0 data-[state=closed]:zoom-out-95',
            className,
          )}
          {...props}
        >
          {content}
        </TooltipPrimitive.Content>
      </TooltipPrimitive.Portal>
    </TooltipPrimitive.Root>
  );
}
