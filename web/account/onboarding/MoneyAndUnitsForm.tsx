// Currency, the unit system of each kind of unit, and the number format, as rows of a
// bordered list (the currency step; the settings' own rows look alike).
import type { ReactNode } from 'react';
import { setUnitKind, unitKindChoices, unitKindSystem } from '../../engine/preferences.ts';
import type { UnitKindChoice, UnitSystem, UnitsPreference } from '../../engine/types.ts';
import type { Preferences } from '../../sync/types.ts';
import { numberFormatChoices } from '../../ui/format.ts';
import { CurrencyPicker, SelectMenu } from '../../ui/pickers.tsx';

export type MoneyAndUnits = Pick<Preferences, 'currency' | 'units' | 'numberFormat'>;

export interface MoneyAndUnitsFormProps {
  value: MoneyAndUnits;
  onChange(change: Partial<MoneyAndUnits>): void;
}

function FormRow({ label, detail, children }: { label: string; detail: string; children: ReactNode }) {
  return (
    <div className="flex min-h-[60px] items-center gap-4 border-b px-4 py-2.5 last:border-b-0">
      <div className="flex min-w-0 flex-1 flex-col gap-0.5">
        <span className="text-sm font-medium">{label}</span>
        <span className="text-xs text-muted-foreground">{detail}</span>
      </div>
      <div className="flex w-[220px] shrink-0 justify-end">{children}</div>
    </div>
  );
}

const numberFormatOptions = numberFormatChoices.map((format) => ({ value: format, label: format }));

export interface UnitKindMenuProps {
  choice: UnitKindChoice;
  units: UnitsPreference;
  /** The whole units preference with this kind set. */
  onChange(units: UnitsPreference): void;
  className?: string;
}

/** A kind's metric or imperial, under the kind's own labels. */
export function UnitKindMenu({ choice, units, onChange, className }: UnitKindMenuProps) {
  return (
    <SelectMenu<UnitSystem>
      label={choice.label}
      value={unitKindSystem(units, choice.kind)}
      options={[
        { value: 'metric', label: choice.metric },
        { value: 'imperial', label: choice.imperial },
      ]}
      onChange={(system) => onChange(setUnitKind(units, choice.kind, system))}
      className={className}
    />
  );
}

export function MoneyAndUnitsForm({ value, onChange }: MoneyAndUnitsFormProps) {
  return (
    <div className="overflow-hidden rounded-[10px] border">
      <FormRow label="Currency" detail="What $ means and what totals show in">
        <CurrencyPicker
          label="Currency"
          value={value.currency}
          onChange={(currency) => onChange({ currency })}
          className="w-full"
        />
      </FormRow>
      {unitKindChoices().map((choice) => (
        <FormRow key={choice.kind} label={choice.label} detail={choice.detail}>
          <UnitKindMenu
            choice={choice}
            units={value.units}
            onChange={(units) => onChange({ units })}
            className="w-full justify-between"
          />
        </FormRow>
      ))}
      <FormRow label="Number format" detail="How answers are written">
        <SelectMenu
          label="Number format"
          value={value.numberFormat}
          options={numberFormatOptions}
          onChange={(numberFormat) => onChange({ numberFormat })}
          className="w-full justify-between"
        />
      </FormRow>
    </div>
  );
}
