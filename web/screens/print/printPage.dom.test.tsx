// @vitest-environment jsdom
import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { printJobKey } from '../../platform/exportBridge.ts';
import { __test as holder, setPlatform } from '../../platform/holder.ts';
import { appIcon } from '../appIcon.ts';
import type { PrintDocument } from '../exports.ts';
import { printJobId, type RouteMode } from './printAddress.ts';
import { PrintPage } from './printPage.tsx';

const label = 'pdf-m1x2y3';

const job: PrintDocument = {
  title: 'Trip',
  lines: [
    { text: 'rent = 1200', answer: '1,200' },
    { text: '', answer: null },
    { text: '   // note', answer: null },
    { text: 'a'.repeat(300), answer: '42' },
    { text: 'hotel', answer: '' },
  ],
  tags: [
    { name: '#rent', total: '1,200' },
    { name: '#food', total: '30' },
  ],
  people: [{ name: 'Ann', total: '12' }],
};

/** Controls `document.fonts.ready`, which jsdom lacks. */
function holdFonts(): () => void {
  let release!: () => void;
  const ready = new Promise<void>((resolve) => (release = resolve));
  Object.defineProperty(document, 'fonts', { value: { ready }, configurable: true });
  return release;
}

const printed = vi.fn<() => Promise<void>>();

beforeEach(() => {
  printed.mockReset().mockResolvedValue(undefined);
  setPlatform({ routes: 'hash', printed });
  window.history.replaceState(null, '', `/index.html#/print/${label}`);
  localStorage.clear();
});
afterEach(() => {
  holder.clear();
  delete (document as { fonts?: unknown }).fonts;
});

function store(value: unknown): void {
  localStorage.setItem(printJobKey(label), typeof value === 'string' ? value : JSON.stringify(value));
}

async function drawn(): Promise<HTMLElement> {
  const { container } = render(<PrintPage />);
  await act(async () => {});
  return container;
}

const rows = (container: HTMLElement) => [...container.querySelectorAll<HTMLElement>('[data-slot="print-line"]')];
const cell = (row: HTMLElement, slot: string) => row.querySelector<HTMLElement>(`[data-slot="${slot}"]`);

describe('printJobId', () => {
  it.each<[string, RouteMode, string, string | null]>([
    ['a print fragment', 'hash', '/index.html#/print/pdf-x', 'pdf-x'],
    ['a sheet fragment', 'hash', '/index.html#/sheets/x', null],
    ['no fragment', 'hash', '/index.html', null],
    ['"#/print" without its slash', 'hash', '/#/print', null],
    ['a print path under hash routing', 'hash', '/print/pdf-x', null],
    ['a print path under the base', { basePath: '/app' }, '/app/print/pdf-x', 'pdf-x'],
    ['a base written with its slash', { basePath: '/app/' }, '/app/print/pdf-x', 'pdf-x'],
    ['the root as base', { basePath: '' }, '/print/pdf-x', 'pdf-x'],
    ['a sheet path under the base', { basePath: '/app' }, '/app/sheets/x', null],
    ['a print path outside the base', { basePath: '/app' }, '/print/pdf-x', null],
    ['a print fragment under path routing', { basePath: '/app' }, '/app/#/print/pdf-x', null],
  ])('%s', (_case, routes, address, id) => {
    window.history.replaceState(null, '', address);
    expect(printJobId(window.location, routes)).toBe(id);
  });

  it('reads the page’s address with the Platform’s routing by default', () => {
    expect(printJobId()).toBe(label);
  });
});

describe('PrintPage', () => {
  it('draws the title and every line in order, an answer cell only for a non-empty answer', async () => {
    store(job);
    const container = await drawn();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Trip');
    expect(
      rows(container).map((row) => [
        cell(row, 'print-text')!.textContent,
        cell(row, 'print-answer')?.textContent ?? null,
      ]),
    ).toEqual([
      ['rent = 1200', '1,200'],
      ['\u00a0', null],
      ['   // note', null],
      ['a'.repeat(300), '42'],
      ['hotel', null],
    ]);
    for (const row of rows(container)) expect(row.style.borderBottom).toBe('1px solid rgb(236, 235, 230)');
  });

  it('shows a note in italics and grey with its leading spaces, other lines upright', async () => {
    store(job);
    const [plain, , note] = rows(await drawn()).map((row) => cell(row, 'print-text')!);
    expect([note!.style.fontStyle, note!.style.color, note!.style.whiteSpace]).toEqual([
      'italic',
      'rgb(82, 81, 78)',
      'pre-wrap',
    ]);
    expect([plain!.style.fontStyle, plain!.style.color]).toEqual(['', '']);
  });

  it('lets a long unbroken line wrap inside its cell while the answer keeps its width', async () => {
    store(job);
    const long = rows(await drawn())[3]!;
    const text = cell(long, 'print-text')!.style;
    expect([text.flex, text.minWidth, text.whiteSpace, text.overflowWrap]).toEqual([
      '1 1 0%',
      '0',
      'pre-wrap',
      'anywhere',
    ]);
    expect(cell(long, 'print-answer')!.style.flexShrink).toBe('0');
  });

  it('lists the tag totals first, then the people', async () => {
    store(job);
    const container = await drawn();
    const totals = [...container.querySelectorAll('[data-slot="print-total"]')].map((row) =>
      [...row.children].map((part) => part.textContent),
    );
    expect(totals).toEqual([
      ['#rent', '1,200'],
      ['#food', '30'],
      ['Ann', '12'],
    ]);
  });

  it('has no totals block without totals: the footer follows the last line', async () => {
    store({ ...job, tags: [], people: [] });
    const container = await drawn();
    expect(container.querySelector('[data-slot="print-totals"]')).toBeNull();
    const footer = container.querySelector('footer')!;
    expect(footer.previousElementSibling).toBe(rows(container).at(-1));
    expect(footer.textContent).toBe('Made with Vorlin');
    const icon = footer.querySelector('img')!;
    expect([icon.getAttribute('src'), icon.getAttribute('alt'), icon.width, icon.height]).toEqual([
      appIcon,
      '',
      16,
      16,
    ]);
  });

  it('draws on white in its own fixed colours', async () => {
    store(job);
    const page = (await drawn()).querySelector<HTMLElement>('[data-slot="print-page"]')!.style;
    expect([page.backgroundColor || page.background, page.color, page.fontSize, page.lineHeight, page.padding]).toEqual(
      ['rgb(255, 255, 255)', 'rgb(11, 11, 11)', '13px', '28px', '48px 56px'],
    );
  });

  it('reads the job once: a later change of the stored job changes nothing', async () => {
    store(job);
    const { rerender } = render(<PrintPage />);
    store({ ...job, title: 'Other' });
    rerender(<PrintPage />);
    await act(async () => {});
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Trip');
  });

  it('calls printed once, after the fonts are ready', async () => {
    const release = holdFonts();
    store(job);
    const { rerender } = render(<PrintPage />);
    await act(async () => {});
    expect(printed).not.toHaveBeenCalled();
    await act(async () => release());
    rerender(<PrintPage />);
    await act(async () => {});
    expect(printed).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['no stored job', undefined],
    ['a text that is not JSON', '{"title":'],
    ['JSON null', 'null'],
    ['a record that is no print job', '{"title":"T","lines":[{"text":1}],"tags":[],"people":[]}'],
    ['a list', '[]'],
  ])('with %s the page stays blank and still calls printed', async (_case, stored) => {
    if (stored !== undefined) store(stored);
    const container = await drawn();
    expect(container.innerHTML).toBe('');
    expect(printed).toHaveBeenCalledTimes(1);
  });

  it('ignores a failing printed and a missing Platform', async () => {
    store(job);
    printed.mockRejectedValue('no such window');
    await drawn();
    expect(printed).toHaveBeenCalledTimes(1);

    holder.clear();
    window.history.replaceState(null, '', '/index.html');
    expect(await drawn()).toBeDefined();
  });
});
