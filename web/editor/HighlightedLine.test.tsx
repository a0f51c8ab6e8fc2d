// One line drawn outside the editor, with the engine's spans or without them.
import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { evaluateSheet } from '../engine/engine.ts';
import { loadEngineModule } from '../engine/module.ts';
import type { LineResult } from '../engine/types.ts';
import { engineOptionsFrom } from './engineOptions.ts';
import { HighlightedLine } from './HighlightedLine.tsx';

await loadEngineModule();

const result = (text: string) => evaluateSheet([text], engineOptionsFrom(null, null, null)).lines[0] as LineResult;
const spans = (partial: Array<[number, number, string]>): LineResult => ({
  ...result(''),
  spans: partial.map(([from, to, type]) => ({ from, to, type: type as LineResult['spans'][number]['type'] })),
});

describe('HighlightedLine', () => {
  it.each<[string, string, LineResult | null, string[], string]>([
    [
      'engine spans',
      '3 km',
      result('3 km'),
      [],
      '<span><span>3</span> <span style="color:var(--primary)">km</span></span>',
    ],
    [
      'the fallback without engine spans, with the names',
      'rent * 2',
      result('hello'),
      ['rent'],
      '<span><span style="font-weight:600">rent</span> <span style="color:var(--muted-foreground)">*</span> <span>2</span></span>',
    ],
    [
      'no result at all',
      '5 usd',
      null,
      [],
      '<span><span>5</span> <span style="color:var(--primary)">usd</span></span>',
    ],
    [
      'overlapping spans: the later one skipped',
      'abcdef',
      spans([
        [0, 3, 'variable'],
        [2, 5, 'unit'],
        [4, 6, 'number'],
      ]),
      [],
      '<span><span style="font-weight:600">abc</span>d<span>ef</span></span>',
    ],
    [
      'a pill',
      '@ana',
      spans([[0, 4, 'person']]),
      [],
      '<span><span style="padding:2px 7px;border-radius:6px;font-size:13px;font-weight:500;background:var(--selected)">@ana</span></span>',
    ],
    ['an empty line: a no-break space', '', null, [], '<span>\u00a0</span>'],
  ])('%s', (_name, text, line, names, expected) => {
    expect(renderToStaticMarkup(<HighlightedLine text={text} result={line} names={new Set(names)} />)).toBe(expected);
  });
});
