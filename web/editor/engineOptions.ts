// The engine options of a sheet: the user's preferences, the server's rates, the username
// for "me", the device's zone and the sheet's own settings.
import type { CustomRates, EngineOptions, NumberFormat, Rates, UnitsPreference } from '../engine/types.ts';
import { currentTimeZone } from '../sync/client.ts';

/** Used while the user's preferences are missing (before the record arrives, or before onboarding). */
export const defaultOptionFields = Object.freeze({
  currency: 'CAD',
  units: 'metric' as UnitsPreference,
  numberFormat: '1,234.56' as NumberFormat,
});

/** The preference fields the engine reads; each may be missing on its own. */
export interface OptionPreferences {
  readonly currency?: string | null;
  readonly units?: UnitsPreference | null;
  readonly numberFormat?: NumberFormat | null;
}

export function engineOptionsFrom(
  preferences: OptionPreferences | null | undefined,
  rates: Rates | null | undefined,
  username: string | null | undefined,
): EngineOptions {
  return Object.freeze({
    currency: preferences?.currency || defaultOptionFields.currency,
    units: preferences?.units || defaultOptionFields.units,
    numberFormat: preferences?.numberFormat || defaultOptionFields.numberFormat,
    timeZone: currentTimeZone() ?? 'UTC',
    now: Date.now(),
    rates: rates ?? null,
    me: username ?? null,
  });
}

/** Currency, units, number format, the server rates' fetch time and the sheet's own rates. */
export function optionsVersion(
  options: EngineOptions,
  serverRates: Rates | null | undefined,
  sheetRates: CustomRates | null | undefined,
): string {
  return [
    options.currency,
    JSON.stringify(options.units),
    options.numberFormat,
    String(serverRates?.fetchedAt ?? 0),
    JSON.stringify(sheetRates ?? null),
  ].join('|');
}
