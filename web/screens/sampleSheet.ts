// The fixed demo sheet the welcome page animates behind its content. Display data only: it
// is never evaluated, so its answers are fixed texts.

/** A person of the demo; "me" is shown under the welcome page's own name for it. */
export type SamplePerson = 'me' | 'Dagny' | 'Zofia';

/**
 * "t" plain text, "v" a variable, "u" a unit, currency or time zone, "k" a keyword,
 * "c" a comment; a person key marks a mention of that person, drawn as a pill.
 */
export type SampleSpanKind = 't' | 'v' | 'u' | 'k' | 'c' | SamplePerson;

export type SampleSpan = readonly [kind: SampleSpanKind, text: string];

export interface SampleRow {
  readonly spans: readonly SampleSpan[];
  /** "" for none. */
  readonly answer: string;
  /** Who types the row in the animation; rows without one are there from the start. */
  readonly author: SamplePerson | null;
}

function row(answer: string, author: SamplePerson | null, ...spans: SampleSpan[]): SampleRow {
  return Object.freeze({ spans: Object.freeze(spans), answer, author });
}

export const sampleSheet: readonly SampleRow[] = Object.freeze([
  row('', null, ['c', '// Sunday brunch']),
  row('6', null, ['v', 'serves'], ['t', ' = 6']),
  row('375 g', 'Dagny', ['t', 'flour 250 '], ['u', 'g'], ['t', ' × '], ['v', 'serves'], ['t', ' / 4']),
  row('473.18 ml', 'me', ['t', 'milk 2 '], ['u', 'cups'], ['k', ' in '], ['u', 'ml']),
  row('10:30 pm', 'Zofia', ['t', '9:30 am '], ['u', 'Toronto'], ['k', ' in '], ['u', 'Tokyo']),
  row('14.4 m²', 'Dagny', ['v', 'room'], ['t', ' = 3.2 '], ['u', 'm'], ['t', ' × 4.5 '], ['u', 'm']),
  row('3,400.00 USD', 'me', ['t', 'design 40 '], ['u', 'h'], ['t', ' × 85 '], ['u', 'USD']),
  row('5,525.00 USD', 'Zofia', ['t', 'build 65 '], ['u', 'h'], ['t', ' × 85 '], ['u', 'USD']),
  row('10,085.25 USD', 'me', ['k', 'sum'], ['t', ' + 13% '], ['c', '(tax)']),
  row('96.00 EUR', 'Dagny', ['t', 'dinner 96 '], ['u', 'EUR'], ['t', ' '], ['Dagny', '@Dagny']),
  row('420.00 EUR', null, ['t', 'hotel 420 '], ['u', 'EUR'], ['t', ' '], ['me', '@me']),
  row('Fri, Nov 13', null, ['k', 'today'], ['t', ' + 3 '], ['u', 'weeks']),
  row('13,917.65 CAD', null, ['k', 'total in'], ['t', ' '], ['u', 'CAD']),
  row('5', null, ['k', 'ceil'], ['t', '('], ['v', 'walls'], ['t', ' / 10 '], ['u', 'm²'], ['t', ') '], ['c', '(cans)']),
]);

/** A row's line: its spans' texts joined without separator. */
export function sampleLine(sample: SampleRow): string {
  return sample.spans.map(([, text]) => text).join('');
}
