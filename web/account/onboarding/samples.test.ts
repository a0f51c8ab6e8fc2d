// The currency step's sample answers in each number format and unit system.
import { beforeAll, describe, expect, it } from 'vitest';
import { loadEngineModule } from '../../engine/module.ts';
import { numberFormatSamples, sampleRows } from './samples.ts';

beforeAll(async () => {
  await loadEngineModule();
});

describe('numberFormatSamples', () => {
  it.each([
    ['1,234.56', '1,234.56', '20.72'],
    ['1.234,56', '1.234,56', '20,72'],
    ['1 234,56', '1\u202f234,56', '20,72'],
  ] as const)('%s writes 1,234.56 as %s and 20.72 as %s', (format, grouped, plain) => {
    expect(numberFormatSamples[format]('1,234.56')).toBe(grouped);
    expect(numberFormatSamples[format]('20.72')).toBe(plain);
  });
});

describe('sampleRows', () => {
  it('metric, with commas for decimals', () => {
    expect(sampleRows('EUR', 'metric', '1.234,56')).toEqual([
      { line: 'lunch 18,50 + 12% (tip)', answer: '20,72 EUR' },
      { line: '3,2 m × 4,5 m', answer: '14,4 m²' },
      { line: '80 km in 1,5 h', answer: '53,33 km/h' },
    ]);
  });

  it('imperial length reads the same in every format; distance follows its own kind', () => {
    const units = {
      distance: 'metric',
      length: 'imperial',
      weight: 'metric',
      volume: 'metric',
      temperature: 'metric',
    } as const;
    expect(sampleRows('CAD', units, '1 234,56').slice(1)).toEqual([
      { line: '10 ft × 15 ft', answer: '150 sq ft' },
      { line: '80 km in 1,5 h', answer: '53,33 km/h' },
    ]);
    expect(sampleRows('USD', 'imperial', '1,234.56')).toEqual([
      { line: 'lunch 18.50 + 12% (tip)', answer: '20.72 USD' },
      { line: '10 ft × 15 ft', answer: '150 sq ft' },
      { line: '50 mi in 1.5 h', answer: '33.33 mph' },
    ]);
  });
});
