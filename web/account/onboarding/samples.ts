// The currency step's sample answers, in the chosen number format.
import { unitKindSystem } from '../../engine/preferences.ts';
import type { NumberFormat, UnitsPreference } from '../../sync/types.ts';

/** A narrow no-break space: the group sign of "1 234,56". */
const narrowSpace = '\u202f';

/** How a number written "1,234.56"-style reads in each format. */
export const numberFormatSamples: Readonly<Record<NumberFormat, (text: string) => string>> = {
  '1,234.56': (text) => text,
  '1.234,56': (text) => text.replace(/[,.]/g, (sign) => (sign === ',' ? '.' : ',')),
  '1 234,56': (text) => text.replace(/,/g, narrowSpace).replace(/\./g, ','),
};

export interface SampleRow {
  line: string;
  answer: string;
}

/** The three sample rows of the chosen preferences. */
export function sampleRows(currency: string, units: UnitsPreference, format: NumberFormat): SampleRow[] {
  const f = numberFormatSamples[format];
  const metricLength = unitKindSystem(units, 'length') === 'metric';
  const metricDistance = unitKindSystem(units, 'distance') === 'metric';
  return [
    { line: `lunch ${f('18.50')} + 12% (tip)`, answer: `${f('20.72')} ${currency}` },
    metricLength
      ? { line: `${f('3.2')} m × ${f('4.5')} m`, answer: `${f('14.4')} m²` }
      : { line: '10 ft × 15 ft', answer: '150 sq ft' },
    metricDistance
      ? { line: `80 km in ${f('1.5')} h`, answer: `${f('53.33')} km/h` }
      : { line: `50 mi in ${f('1.5')} h`, answer: `${f('33.33')} mph` },
  ];
}
