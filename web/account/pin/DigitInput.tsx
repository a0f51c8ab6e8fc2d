// A row of digit boxes with one real input laid over the whole row, fully transparent, so
// taps, paste and the system's one-time-code autofill all reach an ordinary field.
import { useImperativeHandle, useRef, useState, type Ref } from 'react';
import { cn } from '../../ui/cn.ts';

/** Lets the owner move the keyboard focus into the field. */
export interface DigitInputHandle {
  focus(): void;
}

export interface DigitInputProps {
  length: number;
  value: string;
  onChange(digits: string): void;
  /** The field's name; the row reads "<label>, <n> of <length> digits". */
  label: string;
  /** Dots instead of the digits (a PIN). */
  hidden?: boolean;
  /** Read-only: the digits stay, nothing can be typed. */
  disabled?: boolean;
  /** Every box has a red border. */
  invalid?: boolean;
  autoFocus?: boolean;
  onFocus?(): void;
  ref?: Ref<DigitInputHandle>;
  /** The row's accessible name for `n` digits, when it is not the usual one. */
  rowName?(count: number): string;
  /** Which box is marked: the next one while the field has the focus, or the next one always (none once full). */
  marker?: 'focus' | 'next';
}

/** The characters 0-9 of a text, in order, cut to `length`. */
export function digitsOf(text: string, length: number): string {
  return text.replace(/[^0-9]/g, '').slice(0, length);
}

export function DigitInput({
  length,
  value,
  onChange,
  label,
  hidden = false,
  disabled = false,
  invalid = false,
  autoFocus = false,
  onFocus,
  ref,
  rowName,
  marker = 'focus',
}: DigitInputProps) {
  const input = useRef<HTMLInputElement>(null);
  const [focused, setFocused] = useState(false);
  useImperativeHandle(ref, () => ({ focus: () => input.current?.focus() }), []);
  const count = value.length;
  const markedBox = marker === 'focus' ? (focused ? Math.min(count, length - 1) : -1) : count < length ? count : -1;
  return (
    <div
      role="group"
      aria-label={rowName ? rowName(count) : `${label}, ${count} of ${length} digits`}
      className="relative flex w-fit gap-2"
    >
      {Array.from({ length }, (_, i) => (
        <div
          key={i}
          aria-hidden="true"
          data-digit-box=""
          className={cn(
            'flex items-center justify-center rounded-md border border-input bg-background text-[22px] font-medium tabular-nums transition-[border-color,box-shadow]',
            hidden ? 'h-14 w-12' : 'h-12 w-10',
            i === markedBox && 'border-primary',
            i === markedBox && marker === 'focus' && 'ring-[3px] ring-ring/50',
            invalid && 'border-destructive',
          )}
        >
          {i < count && (hidden ? <span className="size-2.5 rounded-full bg-foreground" /> : value[i])}
        </div>
      ))}
      <input
        ref={input}
        type={hidden ? 'password' : 'text'}
        inputMode="numeric"
        pattern="[0-9]*"
        autoComplete={hidden ? 'off' : 'one-time-code'}
        aria-label={label}
        aria-invalid={invalid || undefined}
        value={value}
        readOnly={disabled}
        autoFocus={autoFocus}
        spellCheck={false}
        className="absolute inset-0 size-full cursor-default opacity-0"
        onChange={(event) => {
          if (disabled) return;
          const next = digitsOf(event.target.value, length);
          if (next !== value) onChange(next);
        }}
        onFocus={() => {
          setFocused(true);
          onFocus?.();
        }}
        onBlur={() => setFocused(false)}
      />
    </div>
  );
}
