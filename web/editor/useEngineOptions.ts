// The engine options of a sheet on a screen: rebuilt from the cached Me and Rates and the
// sheet's settings at each rebuild, read by an evaluator that lives longer than a rebuild.
import { useCallback, useRef } from 'react';
import { withSheetSettings } from '../engine/preferences.ts';
import type { CustomRates, EngineOptions, Rates, UnitsPreference } from '../engine/types.ts';
import { currentTimeZone } from '../sync/client.ts';
import { meQuery, ratesQuery } from '../sync/queries.ts';
import { engineOptionsFrom, optionsVersion, type OptionPreferences } from './engineOptions.ts';

export interface EngineOptionsHandle {
  /** The same function for the screen's whole life: the options of its latest rebuild. */
  readonly get: () => EngineOptions;
  /** Changes exactly when the options change in a way that alters answers. */
  readonly version: string;
}

/** What the options are made from: objects compared by identity, the sheet's settings by value. */
interface Inputs {
  readonly preference: OptionPreferences | null;
  readonly rates: Rates | null;
  readonly username: string | null;
  readonly timeZone: string | undefined;
  readonly sheet: string;
}

function sameInputs(a: Inputs, b: Inputs): boolean {
  return (
    a.preference === b.preference &&
    a.rates === b.rates &&
    a.username === b.username &&
    a.timeZone === b.timeZone &&
    a.sheet === b.sheet
  );
}

interface Built {
  readonly inputs: Inputs;
  readonly options: EngineOptions;
  readonly version: string;
}

/* eslint-disable react-hooks/refs -- each rebuild stores its options where the one `get` of
   the screen's life reads them, as an evaluator built once must see the latest options. */
export function useEngineOptions(
  sheetCurrency?: string | null,
  sheetRates?: CustomRates | null,
  sheetUnits?: UnitsPreference | null,
): EngineOptionsHandle {
  const me = meQuery().data;
  const rates = ratesQuery().data ?? null;
  const inputs: Inputs = {
    preference: me?.preference ?? null,
    rates,
    username: me?.user?.username ?? null,
    timeZone: currentTimeZone(),
    sheet: JSON.stringify([sheetCurrency ?? null, sheetRates ?? null, sheetUnits ?? null]),
  };
  const built = useRef<Built | null>(null);
  // Kept while the inputs are the same: merged rates are a new object per call, and the
  // engine knows unchanged rates by identity only.
  if (!built.current || !sameInputs(built.current.inputs, inputs)) {
    const options = withSheetSettings(
      engineOptionsFrom(inputs.preference, rates, inputs.username),
      sheetCurrency,
      sheetRates,
      sheetUnits,
    );
    built.current = { inputs, options, version: optionsVersion(options, rates, sheetRates) };
  }
  const get = useCallback(() => (built.current as Built).options, []);
  const { version } = built.current;
  return { get, version };
}
/* eslint-enable react-hooks/refs */
