// One line of sheet text drawn in the colours of its spans, outside the editor (the version
// history): the engine's spans when the line has any, else the colouring without the engine.
import type { CSSProperties, ReactNode } from 'react';
import type { LineResult } from '../engine/types.ts';
import { fallbackSpans } from './fallback.ts';
import type { EditorSpan, EditorSpanKind } from './lineView.ts';

const muted = 'var(--muted-foreground)';
const primary = 'var(--primary)';
const pill: CSSProperties = {
  padding: '2px 7px',
  borderRadius: '6px',
  fontSize: '13px',
  fontWeight: 500,
  background: 'var(--selected)',
};

/** The inline style of each span kind; kinds without an entry are drawn plainly. */
export const kindStyles: Readonly<Partial<Record<EditorSpanKind, CSSProperties>>> = Object.freeze({
  comment: { color: muted, fontStyle: 'italic' },
  label: { color: muted, fontStyle: 'italic' },
  currency: { color: primary },
  unit: { color: primary },
  zone: { color: primary },
  date: { color: primary },
  keyword: { color: muted, fontWeight: 500 },
  function: { color: muted, fontWeight: 500 },
  variable: { fontWeight: 600 },
  operator: { color: muted },
  tag: pill,
  person: pill,
});

export interface HighlightedLineProps {
  text: string;
  result: LineResult | null;
  /** The document's assigned names (`assignedNames`). */
  names: ReadonlySet<string>;
}

export function HighlightedLine({ text, result, names }: HighlightedLineProps) {
  // Chosen per line: a line the engine gave no spans is coloured without it.
  const spans: readonly EditorSpan[] =
    result && result.spans.length > 0
      ? result.spans.map((span) => ({ from: span.from, to: span.to, kind: span.type }))
      : fallbackSpans(text, names);
  const parts: ReactNode[] = [];
  let at = 0;
  for (const span of [...spans].sort((a, b) => a.from - b.from)) {
    if (span.from < at || span.from >= span.to || span.to > text.length) continue;
    if (span.from > at) parts.push(text.slice(at, span.from));
    parts.push(
      <span key={span.from} style={kindStyles[span.kind]}>
        {text.slice(span.from, span.to)}
      </span>,
    );
    at = span.to;
  }
  if (at < text.length) parts.push(text.slice(at));
  return <span>{text === '' ? '\u00a0' : parts}</span>;
}
