// An on/off switch without state of its own: pressing it asks for the opposite value.
import { Switch as SwitchPrimitive } from 'radix-ui';
import type { ComponentProps } from 'react';
import { cn } from './cn.ts';

export type SwitchProps = Omit<
  ComponentProps<typeof SwitchPrimitive.Root>,
  'checked' | 'defaultChecked' | 'onCheckedChange' | 'onChange'
> & {
  checked: boolean;
  onChange(checked: boolean): void;
  /** The switch's name for screen readers. */
  label: string;
};

export function Switch({ checked, onChange, label, className, ...props }: SwitchProps) {
  return (
    <SwitchPrimitive.Root
      data-slot="switch"
      aria-label={label}
      checked={checked}
      onCheckedChange={onChange}
      className={cn(
        'inline-flex h-6 w-10 shrink-0 items-center rounded-full p-0.5 transition-colors duration-150 outline-none',
        'data-[state=checked]:bg-primary data-[state=unchecked]:bg-input',
        'focus-visible:ring-[3px] focus-visible:ring-ring/50 disabled:cursor-not-allowed disabled:opacity-50',
        className,
      )}
      {...props}
    >
      <SwitchPrimitive.Thumb
        data-slot="switch-thumb"
        className={cn(
          'pointer-events-none block size-5 rounded-full bg-white shadow-sm transition-transform duration-150',
          'data-[state=checked]:translate-x-4 data-[state=unchecked]:translate-x-0',
        )}
      />
    </SwitchPrimitive.Root>
  );
}
