// Picker buttons and the two pickers built on them: a select menu over a list of options,
// and the currency picker with its searchable list.
import { CheckIcon, ChevronDownIcon } from 'lucide-react';
import { DropdownMenu as DropdownMenuPrimitive } from 'radix-ui';
import { useState, type ReactNode } from 'react';
import { borderedControlClass } from './button.tsx';
import { cn } from './cn.ts';
import { Command, CommandEmpty, CommandInput, CommandItem, CommandList } from './command.tsx';
import { currencyChoices } from './format.ts';
import { DropdownMenu, DropdownMenuContent, DropdownMenuTrigger, menuItemClass } from './menu.tsx';
import { Popover, PopoverContent, PopoverTrigger } from './popover.tsx';

/** 32 px high, bordered, on the page colour; hover colour under the pointer. */
export const pickerButtonClass = cn(borderedControlClass, 'h-8');

function PickerButtonFace({ children }: { children: ReactNode }) {
  return (
    <>
      <span className="min-w-0 truncate">{children}</span>
      <ChevronDownIcon aria-hidden className="size-3.5 shrink-0 text-muted-foreground" />
    </>
  );
}

export interface SelectOption<T extends string> {
  value: T;
  label: string;
}

export interface SelectMenuProps<T extends string> {
  value: T;
  options: readonly SelectOption<T>[];
  onChange(value: T): void;
  /** The button's name for screen readers. */
  label: string;
  /** Draws the button's face from the value instead of the option's label. */
  render?: (value: T) => ReactNode;
  className?: string;
}

/** A picker button showing the current option; its menu has one row per option, a check at the current one. */
export function SelectMenu<T extends string>({
  value,
  options,
  onChange,
  label,
  render,
  className,
}: SelectMenuProps<T>) {
  const current = options.find((option) => option.value === value);
  return (
    <DropdownMenu>
      <DropdownMenuTrigger aria-label={label} className={cn(pickerButtonClass, className)}>
        <PickerButtonFace>{render ? render(value) : (current?.label ?? '')}</PickerButtonFace>
      </DropdownMenuTrigger>
      <DropdownMenuContent
        align="end"
        className="max-h-[min(20rem,var(--radix-dropdown-menu-content-available-height))]"
      >
        <DropdownMenuPrimitive.RadioGroup value={value} onValueChange={(chosen) => onChange(chosen as T)}>
          {options.map((option) => (
            <DropdownMenuPrimitive.RadioItem key={option.value} value={option.value} className={menuItemClass}>
              <span className="min-w-0 flex-1 truncate">{option.label}</span>
              <DropdownMenuPrimitive.ItemIndicator className="flex">
                <CheckIcon />
              </DropdownMenuPrimitive.ItemIndicator>
            </DropdownMenuPrimitive.RadioItem>
          ))}
        </DropdownMenuPrimitive.RadioGroup>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

export interface CurrencyPickerProps {
  /** A currency code. */
  value: string;
  onChange(code: string): void;
  /** The button's name for screen readers. */
  label: string;
  render?: (value: string) => ReactNode;
  className?: string;
  /** Where the list is put: the dialog the picker stands in. */
  container?: HTMLElement | null;
}

/** "CODE · Name" for a listed code, the code alone otherwise. */
function currencyFace(code: string): string {
  const choice = currencyChoices.find((entry) => entry.code === code);
  return choice ? `${choice.code} · ${choice.name}` : code;
}

/** A picker button whose modal popover searches the currency list by code and by name. */
export function CurrencyPicker({ value, onChange, label, render, className, container }: CurrencyPickerProps) {
  const [open, setOpen] = useState(false);
  return (
    <Popover open={open} onOpenChange={setOpen} modal>
      <PopoverTrigger aria-label={label} className={cn(pickerButtonClass, className)}>
        <PickerButtonFace>{render ? render(value) : currencyFace(value)}</PickerButtonFace>
      </PopoverTrigger>
      <PopoverContent align="end" className="p-0" container={container}>
        <Command>
          <CommandInput placeholder="Search currencies" />
          <CommandList className="max-h-72">
            <CommandEmpty>No currency found.</CommandEmpty>
            {currencyChoices.map(({ code, name }) => (
              <CommandItem
                key={code}
                value={`${code} ${name}`}
                className="text-[13px]"
                onSelect={() => {
                  onChange(code);
                  setOpen(false);
                }}
              >
                <span className="w-9 shrink-0 font-medium">{code}</span>
                <span className="min-w-0 flex-1 truncate text-muted-foreground">{name}</span>
                {code === value && <CheckIcon />}
              </CommandItem>
            ))}
          </CommandList>
        </Command>
      </PopoverContent>
    </Popover>
  );
}
