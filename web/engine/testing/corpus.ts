// Sheets made from the engine's own case tables (engine/tests/data), for comparing the
// face with the native engine: each table's inputs, grouped as the table groups them.

import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import type { EngineOptions, NumberFormat, Rates } from '../types.ts';

export const caseDataDir = fileURLToPath(new URL('../../../engine/tests/data/', import.meta.url));

export interface CorpusSheet {
  readonly title: string;
  readonly text: string;
  readonly options: EngineOptions;
}

export const baseOptions: EngineOptions = Object.freeze({
  currency: 'USD',
  units: 'metric',
  numberFormat: '1,234.56',
  timeZone: 'Europe/Berlin',
  now: Date.UTC(2026, 2, 14, 15, 9, 26),
  rates: Object.freeze({
    base: 'USD',
    rates: Object.freeze({ EUR: 0.92, GBP: 0.79, JPY: 151.3, CAD: 1.37, CHF: 0.88, INR: 83.1 }),
    fetchedAt: 1767225600000,
  }),
  me: 'ana',
});

function read(name: string): string[] {
  return readFileSync(caseDataDir + name, 'utf8').split('\n');
}

/** "\u{1F600}" escapes as the parse tables write them. */
function unescape(text: string): string {
  return text.replace(/\\u\{([0-9a-fA-F]+)\}/g, (_, hex: string) => String.fromCodePoint(parseInt(hex, 16)));
}

/** Blocks of "input → expected" / "input ⇒ value" lines; headings and blank lines part them. */
function arrowBlocks(name: string, arrows: RegExp): CorpusSheet[] {
  const sheets: CorpusSheet[] = [];
  let block: string[] = [];
  let title = name;
  const flush = (): void => {
    if (block.length) sheets.push({ title: `${name}: ${title}`, text: block.join('\n'), options: baseOptions });
    block = [];
  };
  for (const line of read(name)) {
    if (line.startsWith('#') || line.trim() === '') {
      flush();
      if (line.startsWith('#')) title = line.replace(/^#\s*/, '');
      continue;
    }
    const m = arrows.exec(line);
    block.push(unescape(m ? line.slice(0, m.index) : line));
  }
  flush();
  return sheets;
}

/** Every "> input" line of a table, as one sheet. */
function promptLines(name: string): CorpusSheet {
  const lines = read(name)
    .filter((l) => l.startsWith('>'))
    .map((l) => unescape(l.replace(/^> ?/, '')));
  return { title: name, text: lines.join('\n'), options: baseOptions };
}

function parseRates(spec: string): Rates {
  // BASE:CODE=rate,CODE=rate
  const [base, list = ''] = spec.split(':');
  const rates: Record<string, number> = {};
  for (const pair of list.split(',').filter(Boolean)) {
    const [code, value] = pair.split('=');
    rates[code as string] = Number(value);
  }
  return { base: base as string, rates };
}

/** The sheet-run cases: "== title", option lines, the sheet, "--", expectations. */
function runCases(name: string): CorpusSheet[] {
  const sheets: CorpusSheet[] = [];
  const lines = read(name);
  for (let i = 0; i < lines.length; i++) {
    if (!lines[i]!.startsWith('== ')) continue;
    const title = lines[i]!.slice(3);
    const options: Record<string, unknown> = { ...baseOptions };
    const body: string[] = [];
    for (i++; i < lines.length && lines[i] !== '--'; i++) {
      const line = lines[i]!;
      const opt = /^option (\w+)=(.*)$/.exec(line);
      if (!opt) {
        body.push(unescape(line));
        continue;
      }
      const [, key, value] = opt as unknown as [string, string, string];
      if (key === 'rates') options.rates = value === 'none' ? null : parseRates(value);
      else if (key === 'now') options.now = Number(value);
      else if (key === 'numberFormat') options.numberFormat = value as NumberFormat;
      else if (key === 'me') options.me = value === 'none' ? null : value;
      else options[key] = value;
    }
    sheets.push({ title: `${name}: ${title}`, text: body.join('\n'), options: options as unknown as EngineOptions });
  }
  return sheets;
}

/** Sheets that the tables do not cover: option variety, payers, text beyond the BMP. */
const extraSheets: CorpusSheet[] = [
  {
    title: 'number formats and units',
    text: '1234567.891\n3 km in miles\n20 °C in °F\n5 kg + 300 g\n2 cups in ml\n1.5 m * 2 m',
    options: { ...baseOptions, numberFormat: '1 234,56', units: 'imperial' },
  },
  {
    title: 'per-kind units and dot-comma',
    text: '10 km\n180 cm\n70 kg\n2 l\n30 °C\n1234.5 EUR',
    options: {
      ...baseOptions,
      numberFormat: '1.234,56',
      units: { distance: 'imperial', length: 'metric', weight: 'imperial', volume: 'metric', temperature: 'imperial' },
    },
  },
  {
    title: 'a trip with a settle-up',
    text: [
      'people @ana @ben @cy',
      'hotel: @ana 300 EUR #trip',
      'dinner @ben 90 USD for @ana @cy #trip #food',
      '@cy 45 GBP #food',
      '@me 12 for @ben',
      '@ben 3 km #walks',
      'settle up in EUR',
      'total',
    ].join('\n'),
    options: baseOptions,
  },
  {
    title: 'dates, times and zones',
    text: 'today\nnow\ntomorrow + 3 days\n3 pm in Tokyo\nnow in New York\nmarch 3 - jan 1\n10:30 pm + 2 hours',
    options: { ...baseOptions, timeZone: 'America/Vancouver' },
  },
  {
    title: 'no rates',
    text: '10 USD in EUR\n10 USD + 5 USD\n$5 + 3',
    options: { ...baseOptions, rates: null, me: null, currency: 'CAD' },
  },
  {
    title: 'text beyond the basic plane',
    text: '// 😀 a note\n𝒳 = 5 // 𝒳 is a math letter\n𝒳 * 2 km #𝒜tag\n"😀😀" 3 + 4\n@zoë 5 EUR',
    options: baseOptions,
  },
];

export function corpus(): CorpusSheet[] {
  return [
    ...arrowBlocks('eval_cases.txt', / [→⇒] /),
    ...arrowBlocks('functions_cases.txt', / [→⇒] /),
    ...arrowBlocks('tokenizer_cases.txt', / → /),
    promptLines('parse_lines.txt'),
    promptLines('parse_grammar.txt'),
    ...runCases('sheets/run_cases.txt'),
    ...extraSheets,
  ];
}
