// The feature tour's four slides: fixed lines and answers, drawn as a sheet would show them
// (nothing is evaluated).

/** How a part of a line is drawn. */
export type Mark =
  | { kind: 'plain' }
  | { kind: 'strong' }
  | { kind: 'note' }
  | { kind: 'unit' }
  | { kind: 'keyword' }
  /** A person pill in that person colour. */
  | { kind: 'pill'; colour: number }
  /** A person's caret with their name tag, in that person colour. */
  | { kind: 'caret'; colour: number };

export interface Part {
  text: string;
  mark: Mark;
}

export interface TourRow {
  line: readonly Part[];
  answer: string;
  total: boolean;
  /** How the answer is drawn: semibold, or smaller (a settlement). */
  answerLook?: 'strong' | 'small';
}

export interface TourSlide {
  title: string;
  text: string;
  rows: readonly TourRow[];
}

const plain = (text: string): Part => ({ text, mark: { kind: 'plain' } });
const strong = (text: string): Part => ({ text, mark: { kind: 'strong' } });
const note = (text: string): Part => ({ text, mark: { kind: 'note' } });
const unit = (text: string): Part => ({ text, mark: { kind: 'unit' } });
const keyword = (text: string): Part => ({ text, mark: { kind: 'keyword' } });
const pill = (text: string, colour: number): Part => ({ text, mark: { kind: 'pill', colour } });
const caret = (name: string, colour: number): Part => ({ text: name, mark: { kind: 'caret', colour } });

const row = (line: Part[], answer: string, extra: Partial<TourRow> = {}): TourRow => ({
  line,
  answer,
  total: false,
  ...extra,
});

/** The slides, the third naming the device as the Platform's `deviceWord` does ("Mac"). */
export function tourSlides(deviceWord: string): readonly TourSlide[] {
  return [
    {
      title: 'Adds up as you type',
      text: 'Write it the way you’d say it. Every line gets its answer, and totals follow along.',
      rows: [
        row([strong('rent'), plain(' = 2,300')], '2,300.00'),
        row([plain('groceries 186.40')], '186.40'),
        row([plain('phone 65 '), note('(plan)')], '65.00'),
        row([keyword('sum')], '2,551.40', { total: true, answerLook: 'strong' }),
      ],
    },
    {
      title: 'Units, money and time',
      text: 'Metres to feet, cups to millilitres, Toronto to Tokyo, and 160 currencies with daily rates.',
      rows: [
        row(
          [plain('3.2 '), unit('m'), plain(' × 4.5 '), unit('m'), plain(' '), keyword('in'), plain(' '), unit('sq ft')],
          '155.00 sq ft',
        ),
        row([plain('120 '), unit('USD'), plain(' '), keyword('in'), plain(' '), unit('CAD')], '165.60 CAD'),
        row([plain('9:30 am '), unit('Toronto'), plain(' '), keyword('in'), plain(' '), unit('Tokyo')], '10:30 pm'),
        row([keyword('today'), plain(' + 3 '), unit('weeks')], 'Fri, Nov 13', { total: true }),
      ],
    },
    {
      title: 'Work on it together',
      text: `Send a link and edit the same sheet at once, from a ${deviceWord} or a phone.`,
      rows: [
        row([plain('flights 1,280 '), unit('CAD'), caret('Dagny', 1)], '1,280.00 CAD'),
        row([plain('hostel 3 × 45 '), unit('EUR')], '135.00 EUR'),
        row([plain('bikes 2 × 18 '), unit('EUR'), caret('Zofia', 2)], '36.00 EUR'),
        row([keyword('total in'), plain(' '), unit('CAD')], '1,539.92', { total: true, answerLook: 'strong' }),
      ],
    },
    {
      title: 'Split and settle up',
      text: 'Mark who paid with @name and Vorlin works out the fewest payments to even it out.',
      rows: [
        row([plain('hotel 420 '), unit('EUR'), plain(' '), pill('@rafe', 0)], '420.00 EUR'),
        row([plain('dinner 96 '), unit('EUR'), plain(' '), pill('@dagny', 1)], '96.00 EUR'),
        row([plain('taxi 18 '), unit('EUR'), plain(' '), pill('@zofia', 2)], '18.00 EUR'),
        row([keyword('settle')], 'Zofia → Rafe 160.00 · Dagny → Rafe 82.00', { total: true, answerLook: 'small' }),
      ],
    },
  ];
}
