// The "Currency and units" part: default currency, number format, the exchange rates' age with
// a refresh, and the unit system of each kind of unit.
import { InfoIcon, RefreshCwIcon } from 'lucide-react';
import { unitKindChoices } from '../../engine/preferences.ts';
import { Tooltip } from '../../screens/tooltip.tsx';
import { ratesQuery } from '../../sync/queries.ts';
import { cn } from '../../ui/cn.ts';
import { formatDayTime, numberFormatChoices } from '../../ui/format.ts';
import { rowButtonClass, SettingsRow, SettingsSection } from '../../ui/layouts.tsx';
import { CurrencyPicker, SelectMenu } from '../../ui/pickers.tsx';
import { UnitKindMenu } from '../onboarding/MoneyAndUnitsForm.tsx';
import { usePrefs, writePreferences } from './preferences.ts';

const numberFormatOptions = numberFormatChoices.map((format) => ({ value: format, label: format }));

const defaultsExplained = '$ means the default currency, and an answer without a unit shows in metric or imperial.';

function RatesRow() {
  const rates = ratesQuery();
  const fetchedAt = rates.data?.fetchedAt;
  const when = fetchedAt ? formatDayTime(fetchedAt).toLowerCase() : '—';
  return (
    <SettingsRow
      label="Exchange rates"
      detail={`ExchangeRate-API · updated ${when}`}
      control={
        <button
          type="button"
          className={rowButtonClass}
          disabled={rates.isFetching}
          onClick={() => void rates.refetch()}
        >
          <RefreshCwIcon aria-hidden className={cn('size-3.5', rates.isFetching && 'animate-spin')} />
          Refresh
        </button>
      }
    />
  );
}

function HeaderButton({ label, onClick }: { label: string; onClick(): void }) {
  return (
    <button type="button" className={cn(rowButtonClass, 'h-6 px-2 text-xs')} onClick={onClick}>
      {label}
    </button>
  );
}

export function MoneyPane() {
  const prefs = usePrefs();
  return (
    <div>
      <SettingsSection
        first
        title={
          <span className="flex items-center gap-1">
            Used when a line doesn’t say
            <Tooltip content={defaultsExplained} className="max-w-72 whitespace-normal">
              <span tabIndex={0} aria-label={defaultsExplained} className="inline-flex outline-none">
                <InfoIcon aria-hidden className="size-3" />
              </span>
            </Tooltip>
          </span>
        }
      >
        <SettingsRow
          label="Default currency"
          control={
            <CurrencyPicker
              label="Default currency"
              value={prefs.currency}
              onChange={(currency) => writePreferences({ currency })}
              className="h-7"
            />
          }
        />
        <SettingsRow
          label="Number format"
          control={
            <SelectMenu
              label="Number format"
              value={prefs.numberFormat}
              options={numberFormatOptions}
              onChange={(numberFormat) => writePreferences({ numberFormat })}
            />
          }
        />
        <RatesRow />
      </SettingsSection>
      <SettingsSection
        title="Units"
        action={
          <span className="flex gap-1.5">
            <HeaderButton label="All metric" onClick={() => writePreferences({ units: 'metric' })} />
            <HeaderButton label="All imperial" onClick={() => writePreferences({ units: 'imperial' })} />
          </span>
        }
      >
        {unitKindChoices().map((choice) => (
          <SettingsRow
            key={choice.kind}
            label={choice.label}
            detail={choice.detail}
            control={
              <UnitKindMenu
                choice={choice}
                units={prefs.units}
                onChange={(units) => writePreferences({ units })}
                className="w-[168px] justify-between"
              />
            }
          />
        ))}
      </SettingsSection>
    </div>
  );
}
