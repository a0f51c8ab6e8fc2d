// The tooltip context around the whole interface (Radix Tooltip). Its own default delay is
// 0 ms; the application root gives it 400 ms.
import { Tooltip } from 'radix-ui';
import type { ComponentProps } from 'react';

export function TooltipProvider({ delayDuration = 0, ...props }: ComponentProps<typeof Tooltip.Provider>) {
  return <Tooltip.Provider delayDuration={delayDuration} {...props} />;
}
