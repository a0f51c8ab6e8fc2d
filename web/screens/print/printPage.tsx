// What a print window shows: one sheet laid out on white for paper or PDF, read from the job
// the opening window stored under the window's label. Once it is drawn and the fonts are
// ready it tells the opener through the Platform's `printed`, with or without a job. Its
// colours are fixed: no look or theme is ever applied in a print window.
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { createRoot } from 'react-dom/client';
import { printJobKey } from '../../platform/exportBridge.ts';
import { platform } from '../../platform/holder.ts';
import type { Platform } from '../../platform/types.ts';
import { appIcon } from '../appIcon.ts';
import type { PrintDocument, PrintLine, PrintTotal } from '../exports.ts';
import { printJobId } from './printAddress.ts';
import './print.css';

/** The class on `<html>` that lets a print window's page grow past the window's height. */
export const printWindowClass = 'print-window';

/** Lifts the page shell's window-high, non-scrolling root for this print window (print.css). */
export function markPrintWindow(): void {
  document.documentElement.classList.add(printWindowClass);
}

/** The print branch of start-up: the print page alone in the root element. */
export function drawPrintPage(root: HTMLElement): void {
  markPrintWindow();
  createRoot(root).render(<PrintPage />);
}

function isText(value: unknown): value is string {
  return typeof value === 'string';
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

function isTotal(value: unknown): value is PrintTotal {
  return isRecord(value) && isText(value.name) && isText(value.total);
}

function isLine(value: unknown): value is PrintLine {
  return isRecord(value) && isText(value.text) && (value.answer === null || isText(value.answer));
}

/** A stored job, or null for anything that is no print record. */
function parsePrintJob(stored: string | null): PrintDocument | null {
  if (stored === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(stored);
  } catch {
    return null;
  }
  if (!isRecord(value) || !isText(value.title)) return null;
  const { lines, tags, people } = value;
  if (!Array.isArray(lines) || !lines.every(isLine)) return null;
  if (!Array.isArray(tags) || !tags.every(isTotal)) return null;
  if (!Array.isArray(people) || !people.every(isTotal)) return null;
  return { title: value.title, lines, tags, people };
}

/** This window's job; any failure (no item, storage refused, not a print record) gives none. */
function readPrintJob(): PrintDocument | null {
  try {
    return parsePrintJob(localStorage.getItem(printJobKey(printJobId() ?? '')));
  } catch {
    return null;
  }
}

/** Fonts ready, then `printed`; its failures are left to the opener's time-out. */
async function signalPrinted(): Promise<void> {
  try {
    // Lay the page out first: only then has it asked for the fonts it draws with.
    document.documentElement.getBoundingClientRect();
    await (document as Partial<Document>).fonts?.ready;
    await platform<Platform>().printed();
  } catch {
    // Nothing to do here: the opener fails by its time-out.
  }
}

const muted = '#52514e';

const styles = {
  page: {
    boxSizing: 'border-box',
    minHeight: '100vh',
    background: '#fff',
    padding: '48px 56px',
    fontSize: '13px',
    color: '#0b0b0b',
    lineHeight: '28px',
    fontFamily: 'system-ui, -apple-system, "Segoe UI", Roboto, sans-serif',
    fontVariantNumeric: 'tabular-nums',
  },
  title: { margin: '0 0 20px', fontWeight: 600, fontSize: '24px', letterSpacing: '-0.02em' },
  line: { display: 'flex', gap: '24px', borderBottom: '1px solid #ecebe6' },
  text: { flex: '1 1 0%', minWidth: 0, whiteSpace: 'pre-wrap', overflowWrap: 'anywhere' },
  comment: { fontStyle: 'italic', color: muted },
  answer: { flexShrink: 0, fontWeight: 500 },
  totals: { marginTop: '32px' },
  total: { display: 'flex', gap: '24px' },
  totalName: { flex: '1 1 0%', minWidth: 0, color: muted },
  totalValue: { flexShrink: 0, fontWeight: 500 },
  footer: {
    marginTop: '40px',
    display: 'flex',
    justifyContent: 'flex-end',
    alignItems: 'center',
    gap: '6px',
    color: '#73726d',
    fontSize: '11px',
  },
  icon: { width: '16px', height: '16px' },
} satisfies Record<string, CSSProperties>;

function LineRow({ line }: { line: PrintLine }) {
  const comment = line.text.trim().startsWith('//');
  return (
    <div data-slot="print-line" style={styles.line}>
      <div data-slot="print-text" style={comment ? { ...styles.text, ...styles.comment } : styles.text}>
        {line.text === '' ? '\u00a0' : line.text}
      </div>
      {line.answer ? (
        <div data-slot="print-answer" style={styles.answer}>
          {line.answer}
        </div>
      ) : null}
    </div>
  );
}

function TotalRow({ total }: { total: PrintTotal }) {
  return (
    <div data-slot="print-total" style={styles.total}>
      <div style={styles.totalName}>{total.name}</div>
      <div style={styles.totalValue}>{total.total}</div>
    </div>
  );
}

function PrintLayout({ job }: { job: PrintDocument }) {
  const totals = [...job.tags, ...job.people];
  return (
    <div data-slot="print-page" style={styles.page}>
      <h1 style={styles.title}>{job.title}</h1>
      {job.lines.map((line, i) => (
        <LineRow key={i} line={line} />
      ))}
      {totals.length > 0 ? (
        <div data-slot="print-totals" style={styles.totals}>
          {totals.map((total, i) => (
            <TotalRow key={i} total={total} />
          ))}
        </div>
      ) : null}
      <footer style={styles.footer}>
        <img src={appIcon} alt="" width={16} height={16} style={styles.icon} />
        Made with Vorlin
      </footer>
    </div>
  );
}

/** The print window's page: the job read once, drawn, then `printed` (also without a job). */
export function PrintPage() {
  const [job] = useState(readPrintJob);
  // Strict mode runs effects twice in development; the page signals once.
  const signalled = useRef(false);
  useEffect(() => {
    if (signalled.current) return;
    signalled.current = true;
    void signalPrinted();
  }, []);
  return job ? <PrintLayout job={job} /> : null;
}
