// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { __test } from './bridge.ts';
import { desktopPlatform } from './desktopPlatform.ts';
import {
  exportKinds,
  openFile,
  pickExportPath,
  printJobKey,
  printSheet,
  safeFileName,
  saveMarkdown,
  savePdfFile,
} from './exportBridge.ts';
import { __test as holder, setPlatform } from './holder.ts';
import { fakeShell, removeFakeShell, type FakeAnswer, type FakeCall } from './testing/fakeShell.ts';
import { sheetToMarkdown, type PrintDocument } from '../screens/exports.ts';

const rent: PrintDocument = {
  title: 'Rent',
  lines: [{ text: 'rent = 1200', answer: '1,200' }],
  tags: [],
  people: [],
};
const timeoutText = 'The PDF page didn’t open.';

type Shell = ReturnType<typeof fakeShell>;

function shellWith(answers: Record<string, FakeAnswer | ((args: any) => FakeAnswer)> = {}): Shell {
  const shell = fakeShell(answers, { label: 'main' });
  setPlatform(desktopPlatform());
  return shell;
}

const named = (calls: FakeCall[], name: string) => calls.filter((c) => c.name === name);
const createdLabels = (calls: FakeCall[]) => named(calls, 'webview:create-window').map((c) => c.args.label as string);
const printKeys = () => Object.keys(localStorage).filter((k) => k.startsWith('vorlin.print.'));

/** Lets the page's pending steps run (the shell's answers are promises). */
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers({ now: new Date('2026-03-01T12:00:00Z') });
  __test.reset();
  localStorage.clear();
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeShell();
  holder.clear();
});

describe('print windows', () => {
  it('stores the job, opens a hidden window at the print page and saves the PDF once it has drawn', async () => {
    const { handle, calls } = shellWith();
    const saved = savePdfFile('/home/ada/Rent.pdf', rent);
    await settle();
    const [create] = named(calls, 'webview:create-window');
    const label = create!.args.label as string;
    expect(label).toBe(`pdf-${Date.now().toString(36)}`);
    expect(create!.args).toEqual({
      label,
      url: `http://localhost:3000/index.html#/print/${label}`,
      title: 'Rent',
      width: 760,
      height: 1000,
      visible: false,
    });
    expect(JSON.parse(localStorage.getItem(printJobKey(label))!)).toEqual(rent);
    expect(named(calls, 'save_pdf')).toEqual([]);

    handle.deliver('pdf-ready', { label });
    await saved;
    expect(named(calls, 'save_pdf')).toEqual([
      { kind: 'command', name: 'save_pdf', args: { label, path: '/home/ada/Rent.pdf' } },
    ]);
    expect(named(calls, 'window:destroy')).toEqual([]);
    expect(printKeys()).toEqual([]);
    expect(named(calls, 'event:unlisten')).toHaveLength(1);
  });

  it('prints in a shown window that stays open', async () => {
    const { handle, calls } = shellWith();
    const printed = printSheet(rent);
    await settle();
    const [label] = createdLabels(calls);
    expect(named(calls, 'webview:create-window')[0]!.args.visible).toBe(true);
    handle.deliver('pdf-ready', { label });
    await printed;
    expect(named(calls, 'print_window')).toEqual([{ kind: 'command', name: 'print_window', args: { label } }]);
    expect(named(calls, 'window:destroy')).toEqual([]);
    expect(printKeys()).toEqual([]);
  });

  it('fails after 15 s with an Error when the page never signals; a late signal changes nothing', async () => {
    const { handle, calls } = shellWith();
    const saved = savePdfFile('/home/ada/Rent.pdf', rent);
    const failed = expect(saved).rejects.toEqual(new Error(timeoutText));
    await settle();
    const [label] = createdLabels(calls);
    handle.deliver('pdf-ready', { label: 'pdf-other' }); // another request's page
    await vi.advanceTimersByTimeAsync(14_999);
    expect(named(calls, 'window:destroy')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await failed;
    await expect(saved.catch((e: unknown) => e)).resolves.toBeInstanceOf(Error);
    expect(named(calls, 'window:destroy')).toEqual([{ kind: 'operation', name: 'window:destroy', args: { label } }]);
    expect(printKeys()).toEqual([]);

    handle.deliver('pdf-ready', { label });
    await settle();
    expect(named(calls, 'save_pdf')).toEqual([]);
  });

  it('counts the 15 s from before the window is asked for', async () => {
    const { calls } = shellWith();
    const saved = savePdfFile('/home/ada/Rent.pdf', rent).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(await saved).toEqual(new Error(timeoutText));
    expect(createdLabels(calls)).toHaveLength(1);
  });

  it.each([
    ['save_pdf', 'not a PDF file', (doc: PrintDocument) => savePdfFile('/home/ada/Rent.txt', doc)],
    ['save_pdf', 'No such file or directory', (doc: PrintDocument) => savePdfFile('/gone/Rent.pdf', doc)],
    ['print_window', 'no such window', (doc: PrintDocument) => printSheet(doc)],
  ])('passes a refused %s on as the bare text "%s" and destroys the window', async (command, text, start) => {
    const { handle, calls } = shellWith({ [command]: { ok: false, error: text } });
    const done = start(rent).then(
      () => 'resolved',
      (e: unknown) => e,
    );
    await settle();
    const [label] = createdLabels(calls);
    handle.deliver('pdf-ready', { label });
    expect(await done).toBe(text);
    expect(named(calls, 'window:destroy')).toEqual([{ kind: 'operation', name: 'window:destroy', args: { label } }]);
    expect(printKeys()).toEqual([]);
  });

  it('still fails with the same failure when the window is gone already', async () => {
    const { handle, calls } = shellWith({
      save_pdf: { ok: false, error: 'no such window' },
      'window:destroy': { ok: false, error: 'no window labelled "pdf-x"' },
    });
    const done = savePdfFile('/home/ada/Rent.pdf', rent).catch((e: unknown) => e);
    await settle();
    handle.deliver('pdf-ready', { label: createdLabels(calls)[0] });
    expect(await done).toBe('no such window');
  });

  it('keeps two requests made at once apart: labels, jobs, windows and signals', async () => {
    const { handle, calls } = shellWith();
    const first = savePdfFile('/home/ada/A.pdf', { ...rent, title: 'A' });
    const second = savePdfFile('/home/ada/B.pdf', { ...rent, title: 'B' });
    await settle();
    const [a, b] = createdLabels(calls);
    expect(a).not.toBe(b);
    expect([a, b].every((l) => /^pdf-[0-9a-z]+$/.test(l!))).toBe(true);
    expect(JSON.parse(localStorage.getItem(printJobKey(a!))!).title).toBe('A');
    expect(JSON.parse(localStorage.getItem(printJobKey(b!))!).title).toBe('B');

    handle.deliver('pdf-ready', { label: b });
    await second;
    expect(named(calls, 'save_pdf').map((c) => c.args)).toEqual([{ label: b, path: '/home/ada/B.pdf' }]);
    expect(printKeys()).toEqual([printJobKey(a!)]);
    handle.deliver('pdf-ready', { label: a });
    await first;
    expect(named(calls, 'save_pdf').map((c) => c.args)).toEqual([
      { label: b, path: '/home/ada/B.pdf' },
      { label: a, path: '/home/ada/A.pdf' },
    ]);
    expect(printKeys()).toEqual([]);
  });
});

describe('exports', () => {
  it.each([
    ['   ', 'Untitled'],
    ['', 'Untitled'],
    ['  Rent  ', 'Rent'],
    ['a/b:c', 'a-b-c'],
    ['\\*?"<>|', '-------'],
    ['..hidden', '..hidden'],
    ['Café été', 'Café été'],
    ['v1.2 – final', 'v1.2 – final'],
  ])('safeFileName(%j) is %j', (title, name) => {
    expect(safeFileName(title)).toBe(name);
  });

  it('has the two kinds the save dialog offers', () => {
    expect(exportKinds).toEqual({
      markdown: { name: 'Markdown', extension: 'md' },
      pdf: { name: 'PDF document', extension: 'pdf' },
    });
  });

  it('asks the save dialog with the safe name and the kind; a cancel answers null and writes nothing', async () => {
    const { calls } = shellWith({ 'dialog:save': { ok: true, value: null } });
    await expect(pickExportPath(exportKinds.markdown, ' Trip: Lisbon ')).resolves.toBeNull();
    expect(calls).toEqual([
      {
        kind: 'operation',
        name: 'dialog:save',
        args: { defaultPath: 'Trip- Lisbon.md', filters: [{ name: 'Markdown', extensions: ['md'] }] },
      },
    ]);
  });

  it('writes the Markdown to the chosen path and opens a saved file', async () => {
    const { calls } = shellWith({ 'dialog:save': { ok: true, value: '/home/ada/Rent.md' } });
    const path = await pickExportPath(exportKinds.markdown, 'Rent');
    await saveMarkdown(path!, 'Rent', 'rent = 1200', null);
    await openFile(path!);
    expect(calls.slice(1)).toEqual([
      {
        kind: 'operation',
        name: 'fs:write-text-file',
        args: { path: '/home/ada/Rent.md', contents: sheetToMarkdown('Rent', 'rent = 1200', null) },
      },
      { kind: 'operation', name: 'opener:open-path', args: { path: '/home/ada/Rent.md' } },
    ]);
  });

  it('passes the file service failures through unchanged', async () => {
    shellWith({ 'fs:write-text-file': { ok: false, error: '"/etc/x.md" was not chosen' } });
    await expect(saveMarkdown('/etc/x.md', 'x', '', null)).rejects.toBe('"/etc/x.md" was not chosen');
  });
});
