// The dialog that adds or edits one of the sheet's own exchange rates: "1 <from> = <rate> <to>",
// with the day's rate of the pair beside it for comparison.
import { useState, type FormEvent } from 'react';
import { formatRate, parseRate } from '../../../engine/preferences.ts';
import type { NumberFormat, Rates } from '../../../engine/types.ts';
import { Button } from '../../../ui/button.tsx';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '../../../ui/dialog.tsx';
import { CurrencyPicker } from '../../../ui/pickers.tsx';
import { dayRate, type RatePair } from './summary.ts';

export interface CustomRateDialogProps {
  /** The pair edited, or null for a new one. */
  pair: RatePair | null;
  currency: string;
  format: NumberFormat;
  day: Rates | null;
  onSave(from: string, to: string, rate: number): void;
  onRemove(): void;
  onClose(): void;
}

/** The rate shown as the field's placeholder when the pair has no day's rate. */
export const sampleRate = 7.75;

export const rateTexts = Object.freeze({
  same: 'Pick two different currencies.',
  noDay: 'No day’s rate for these yet.',
  note: 'Everyone in this sheet uses it instead of the day’s rate.',
});

export function CustomRateDialog({ pair, currency, format, day, onSave, onRemove, onClose }: CustomRateDialogProps) {
  const [to, setTo] = useState(pair?.to ?? currency);
  const [from, setFrom] = useState(pair?.from ?? ((pair?.to ?? currency) === 'USD' ? 'EUR' : 'USD'));
  const [text, setText] = useState(pair ? formatRate(pair.rate, format) : '');
  const value = parseRate(text);
  const valid = from !== to && value !== null;
  const dayValue = dayRate(day, from, to);
  const [box, setBox] = useState<HTMLDivElement | null>(null);

  const submit = (event: FormEvent): void => {
    event.preventDefault();
    if (valid) onSave(from, to, value);
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent ref={setBox} className="max-w-[400px]">
        <form onSubmit={submit} className="grid gap-4">
          <DialogTitle className="text-base">{pair ? 'Edit custom rate' : 'Custom rate'}</DialogTitle>
          <DialogDescription>{rateTexts.note}</DialogDescription>
          <div className="grid gap-1.5">
            <div className="flex items-center gap-2 text-sm">
              <span>1</span>
              <CurrencyPicker label="From" value={from} onChange={setFrom} render={(code) => code} container={box} />
              <span>=</span>
              <input
                aria-label="Rate"
                autoFocus
                inputMode="decimal"
                value={text}
                placeholder={formatRate(dayValue ?? sampleRate, format)}
                onChange={(event) => setText(event.target.value)}
                className="h-8 w-24 rounded-md border bg-background px-2 text-right tabular-nums outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
              />
              <CurrencyPicker label="To" value={to} onChange={setTo} render={(code) => code} container={box} />
            </div>
            <p className="text-xs text-tertiary">
              {from === to
                ? rateTexts.same
                : dayValue !== null
                  ? `The day’s rate: 1 ${from} = ${formatRate(dayValue, format)} ${to}`
                  : rateTexts.noDay}
            </p>
          </div>
          <DialogFooter className="flex-row items-center sm:justify-between">
            {pair ? (
              <Button
                type="button"
                variant="ghost"
                className="text-destructive hover:text-destructive"
                onClick={onRemove}
              >
                Remove
              </Button>
            ) : (
              <span />
            )}
            <Button type="submit" disabled={!valid}>
              Save
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
