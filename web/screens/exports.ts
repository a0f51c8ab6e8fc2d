// What a sheet becomes when it leaves the app: the plain text of "Copy as text", the Markdown
// file of "Download Markdown" and the record the print page draws a printout or PDF from.
// Each takes the title as shown, the sheet's text and the result of evaluating exactly that
// text (or none); of the result only the line answers and the tag and person totals are used.
import type { SheetResult } from '../engine/types.ts';

/** One line of a printout: the text as written and its answer, or null without one. */
export interface PrintLine {
  readonly text: string;
  readonly answer: string | null;
}

/** A tag total ("#" and the tag) or a person total, with the total's answer text. */
export interface PrintTotal {
  readonly name: string;
  readonly total: string;
}

/** A sheet prepared for printing or PDF; stored as JSON with exactly these field names. */
export interface PrintDocument {
  readonly title: string;
  /** One per line of the text, blank lines included, in order. */
  readonly lines: readonly PrintLine[];
  readonly tags: readonly PrintTotal[];
  readonly people: readonly PrintTotal[];
}

/** What the exports read of a sheet's result. */
export type ExportResult = Pick<SheetResult, 'lines' | 'tags' | 'people'>;

/** Where the answer column of the plain text starts at the latest (UTF-16 code units). */
const answerColumnLimit = 48;

const blankLine = /^\p{White_Space}*$/u;
const trailingWhiteSpace = /\p{White_Space}+$/u;

/** Empty or Unicode white space only (the no-break space counts). */
export function isBlankLine(line: string): boolean {
  return blankLine.test(line);
}

/** Only an empty title becomes "Untitled"; a title of spaces stays as it is. */
function titleUsed(title: string): string {
  return title === '' ? 'Untitled' : title;
}

/**
 * The lines of the text with their answers. Lines are cut at line feeds only (a carriage
 * return stays in its line), and line i takes the answer of the result's line i.
 */
function answeredLines(text: string, result: ExportResult | null | undefined): PrintLine[] {
  return text.split('\n').map((line, i) => ({ text: line, answer: result?.lines[i]?.answer?.text ?? null }));
}

function tagTotals(result: ExportResult | null | undefined): PrintTotal[] {
  const totals: PrintTotal[] = [];
  for (const tag of result?.tags ?? []) if (tag.total) totals.push({ name: `#${tag.tag}`, total: tag.total.text });
  return totals;
}

function personTotals(result: ExportResult | null | undefined): PrintTotal[] {
  const totals: PrintTotal[] = [];
  for (const person of result?.people ?? [])
    if (person.total) totals.push({ name: person.name, total: person.total.text });
  return totals;
}

/** The plain text: answers in a column after the lines, then the tag totals. */
export function sheetToText(title: string, text: string, result: ExportResult | null | undefined): string {
  const lines = answeredLines(text, result);
  const width = Math.min(
    answerColumnLimit,
    lines.reduce((widest, line) => Math.max(widest, line.text.length), 0),
  );
  const out = [titleUsed(title), ''];
  for (const line of lines) {
    if (line.answer && !isBlankLine(line.text)) out.push(`${line.text.padEnd(width)}  = ${line.answer}`);
    else out.push(line.text);
  }
  const tags = tagTotals(result);
  if (tags.length > 0) out.push('', 'By tag', ...tags.map((tag) => `${tag.name}  ${tag.total}`));
  return out.join('\n').replace(trailingWhiteSpace, '');
}

function escapeCell(text: string): string {
  return text.replaceAll('\\', '\\\\').replaceAll('|', '\\|');
}

/** The Markdown file: one table per run of non-blank lines, then the tag and person totals. */
export function sheetToMarkdown(title: string, text: string, result: ExportResult | null | undefined): string {
  const out = [`# ${titleUsed(title)}`];
  let tableOpen = false;
  for (const line of answeredLines(text, result)) {
    if (isBlankLine(line.text)) {
      tableOpen = false;
      continue;
    }
    if (!tableOpen) {
      out.push('', '| Line | Answer |', '| --- | ---: |');
      tableOpen = true;
    }
    out.push(`| ${escapeCell(line.text)} | ${escapeCell(line.answer ?? '')} |`);
  }
  const tags = tagTotals(result);
  if (tags.length > 0) out.push('', '## By tag', '', ...tags.map((tag) => `- ${tag.name}: ${tag.total}`));
  const people = personTotals(result);
  if (people.length > 0)
    out.push('', '## By person', '', ...people.map((person) => `- ${person.name}: ${person.total}`));
  return out.join('\n') + '\n';
}

/** The record the print page draws. */
export function makePrintDocument(title: string, text: string, result: ExportResult | null | undefined): PrintDocument {
  return {
    title: titleUsed(title),
    lines: answeredLines(text, result),
    tags: tagTotals(result),
    people: personTotals(result),
  };
}
