// The details panel's exchange-rates control: the day's rates with their age and a refresh,
// and the sheet's own pairs, each opening the rate dialog; a new pair while there is room.
import { ChevronDownIcon, PlusIcon, RefreshCwIcon } from 'lucide-react';
import { useState } from 'react';
import { formatRate } from '../../../engine/preferences.ts';
import type { CustomRates, NumberFormat } from '../../../engine/types.ts';
import { ratesLimit } from '../../../sync/doc/sheetDoc.ts';
import { meQuery, ratesQuery } from '../../../sync/queries.ts';
import type { Rates } from '../../../sync/types.ts';
import { borderedControlClass } from '../../../ui/button.tsx';
import { cn } from '../../../ui/cn.ts';
import { countText, formatDayTime } from '../../../ui/format.ts';
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '../../../ui/menu.tsx';
import { CustomRateDialog } from './CustomRateDialog.tsx';
import { customRatePairs, type RatePair } from './summary.ts';

export type RateWriter = (from: string, to: string, value: number | null) => void;

export interface RatesMenuProps {
  custom: CustomRates;
  currency: string;
  /** Writes a pair; none for a sheet that may not be changed. */
  onRate?: RateWriter | null;
}

export const ratesTexts = Object.freeze({
  notYet: 'Not yet',
  add: 'Add a custom rate…',
  full: `A sheet holds ${ratesLimit} custom rates at most.`,
});

type Editing = null | 'new' | RatePair;

export function RatesMenu({ custom, currency, onRate }: RatesMenuProps) {
  const rates = ratesQuery();
  const day = (rates.data ?? null) as Rates | null;
  const format: NumberFormat = meQuery().data?.preference?.numberFormat ?? '1,234.56';
  const [editing, setEditing] = useState<Editing>(null);
  const pairs = customRatePairs(custom);
  const age = day?.fetchedAt ? formatDayTime(day.fetchedAt) : ratesTexts.notYet;
  const face = pairs.length > 0 ? countText(pairs.length, 'custom rate') : age;

  const save = (from: string, to: string, rate: number): void => {
    if (!onRate) return;
    const old = editing !== 'new' ? editing : null;
    if (old && (old.from !== from || old.to !== to)) onRate(old.from, old.to, null);
    onRate(from, to, rate);
    setEditing(null);
  };

  return (
    <>
      {/* Not modal: the rate dialog it opens takes over the page's pointer. */}
      <DropdownMenu modal={false}>
        <DropdownMenuTrigger aria-label="Exchange rates" className={cn(borderedControlClass, 'h-7 max-w-full')}>
          <span className="min-w-0 truncate">{face}</span>
          <ChevronDownIcon aria-hidden className="size-3.5 shrink-0 text-muted-foreground" />
        </DropdownMenuTrigger>
        <DropdownMenuContent align="start" className="w-64">
          <DropdownMenuLabel className="text-xs font-normal text-tertiary">
            The day’s rates, updated {age}
          </DropdownMenuLabel>
          <DropdownMenuItem onSelect={(event) => (event.preventDefault(), void rates.refetch())}>
            <RefreshCwIcon className={cn(rates.isFetching && 'animate-spin')} />
            Refresh rates
          </DropdownMenuItem>
          {(pairs.length > 0 || onRate) && <DropdownMenuSeparator />}
          {pairs.length > 0 && (
            <DropdownMenuLabel className="text-xs font-normal text-tertiary">This sheet’s own</DropdownMenuLabel>
          )}
          {pairs.map((pair) => (
            <DropdownMenuItem
              key={`${pair.from}/${pair.to}`}
              disabled={!onRate}
              className="tabular-nums"
              onSelect={() => setEditing(pair)}
            >
              1 {pair.from} = {formatRate(pair.rate, format)} {pair.to}
            </DropdownMenuItem>
          ))}
          {onRate &&
            (pairs.length < ratesLimit ? (
              <DropdownMenuItem onSelect={() => setEditing('new')}>
                <PlusIcon />
                {ratesTexts.add}
              </DropdownMenuItem>
            ) : (
              <DropdownMenuLabel className="text-xs font-normal text-tertiary">{ratesTexts.full}</DropdownMenuLabel>
            ))}
        </DropdownMenuContent>
      </DropdownMenu>
      {editing !== null && onRate && (
        <CustomRateDialog
          pair={editing === 'new' ? null : editing}
          currency={currency}
          format={format}
          day={day}
          onSave={save}
          onRemove={() => {
            if (editing !== 'new') onRate(editing.from, editing.to, null);
            setEditing(null);
          }}
          onClose={() => setEditing(null)}
        />
      )}
    </>
  );
}
