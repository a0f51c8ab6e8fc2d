// What the print pages' browser tests share: a long job and the poppler tools that read a PDF.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { PrintDocument } from '../../exports.ts';

/** Where the tests leave PDFs and page images for a person to look at. */
export const printArtifacts = fileURLToPath(new URL('../../../../build/test-artifacts/', import.meta.url));

/** 200 tagged lines: longer than any one page and any window. */
export const longPrintJob: PrintDocument = {
  title: 'Long sheet',
  lines: Array.from({ length: 200 }, (_, i) => ({ text: `item ${i + 1} #fuel`, answer: `${i + 1}.00 USD` })),
  tags: [{ name: '#fuel', total: '20,100.00 USD' }],
  people: [],
};

/** Writes the PDF to `file` and gives its text as pdftotext lays it out. */
export function pdfText(pdf: Buffer, file: string): string {
  writeFileSync(file, pdf);
  return execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
}

/** Page 1 of the PDF file as `<name>.png` among the artifacts. */
export function firstPagePng(file: string, name: string): void {
  mkdirSync(printArtifacts, { recursive: true });
  execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', '-singlefile', file, join(printArtifacts, name)]);
}
