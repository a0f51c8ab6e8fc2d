// A sheet laid out as the sheet page will lay it out, for the test pages: a scroll container
// (the section labelled "Sheet") holding the minimap, the title field and the editor, which
// is as tall as its content and measures itself again on every scroll of the section.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { EngineOptions, SheetResult } from '../../engine/types.ts';
import { readTitle, writeTitle, type SheetDoc } from '../../sync/doc/sheetDoc.ts';
import type { PresenceStore } from '../../sync/live/presence.ts';
import type { PersonColors } from '../answers.ts';
import { nameCompletion } from '../completion.ts';
import { createSheetEvaluator, type SheetEvaluator } from '../evaluator.ts';
import { Minimap } from '../Minimap.tsx';
import { createSheetEditor, type EditorLook, type SheetEditor } from '../sheetEditor.ts';
import { toTitleKeys } from '../titleKeys.ts';

export const sheetPlaceholder = 'Type anything, like 3.2 m × 4.5 m in sq ft';

export interface SheetPageProps {
  doc: SheetDoc;
  awareness?: PresenceStore;
  /** The screen's options getter: one function for the page's life. */
  getOptions: () => EngineOptions;
  /** Changes when the options change in a way that alters answers. */
  version: string;
  readOnly: boolean;
  look: EditorLook;
  people?: PersonColors;
  /** Told of each editor made (with its evaluator) and of its end (null); a stable function. */
  onEditor: (editor: SheetEditor | null, evaluator: SheetEvaluator | null) => void;
  /** Each result of the evaluator; a stable function. */
  onResult: (result: SheetResult) => void;
  /** The time each evaluation took, in ms; a stable function. */
  onEvaluated?: (ms: number) => void;
}

function useTitle(doc: SheetDoc): string {
  const [title, setTitle] = useState(() => readTitle(doc));
  useEffect(() => {
    const read = () => setTitle(readTitle(doc));
    doc.on('update', read);
    return () => doc.off('update', read);
  }, [doc]);
  return title;
}

export function SheetPage(props: SheetPageProps) {
  const { doc, awareness, getOptions, version, readOnly, look, people, onEditor, onResult, onEvaluated } = props;
  const [editor, setEditor] = useState<SheetEditor | null>(null);
  const [latest, setLatest] = useState<SheetResult | null>(null);
  const parentRef = useRef<HTMLDivElement>(null);
  const titleRef = useRef<HTMLInputElement>(null);
  const readOnlyRef = useRef(readOnly);
  const layoutListeners = useRef(new Set<() => void>());
  const title = useTitle(doc);

  useEffect(() => {
    readOnlyRef.current = readOnly;
    editor?.setReadOnly(readOnly);
  }, [editor, readOnly]);

  useEffect(() => {
    if (people) editor?.setPeople(people);
  }, [editor, people]);

  useEffect(() => {
    editor?.refresh();
  }, [editor, version]);

  useEffect(() => {
    const parent = parentRef.current;
    if (!parent) return;
    const evaluator = createSheetEvaluator(getOptions, (result) => {
      onResult(result);
      if (look.minimap) setLatest(result);
    });
    const made = createSheetEditor({
      parent,
      doc,
      ...(awareness ? { awareness } : {}),
      evaluate: (lines) => {
        const start = performance.now();
        try {
          return evaluator.evaluate(lines);
        } finally {
          onEvaluated?.(performance.now() - start);
        }
      },
      placeholder: sheetPlaceholder,
      readOnly: readOnlyRef.current,
      look,
      onLayout: () => layoutListeners.current.forEach((listener) => listener()),
      extensions: [
        nameCompletion(),
        toTitleKeys(() => {
          const field = titleRef.current;
          if (!field) return;
          field.focus();
          field.setSelectionRange(field.value.length, field.value.length);
        }),
      ],
    });
    onEditor(made, evaluator);
    setEditor(made);
    return () => {
      onEditor(null, null);
      made.destroy();
      evaluator.release();
    };
  }, [doc, awareness, getOptions, look, onEditor, onResult, onEvaluated]);

  const subscribe = useCallback((listener: () => void) => {
    layoutListeners.current.add(listener);
    return () => void layoutListeners.current.delete(listener);
  }, []);
  // Only the minimap reads the answer texts.
  const answers = useMemo(
    () => (look.minimap && latest ? latest.lines.map((line) => line.answer?.text ?? null) : []),
    [latest, look.minimap],
  );

  return (
    <section aria-label="Sheet" onScroll={() => editor?.view.requestMeasure()}>
      {look.minimap ? <Minimap view={editor?.view ?? null} answers={answers} subscribe={subscribe} /> : null}
      <input
        ref={titleRef}
        className="lab-title"
        aria-label="Title"
        value={title}
        readOnly={readOnly}
        onChange={(event) => writeTitle(doc, event.target.value)}
      />
      <div ref={parentRef} style={{ marginRight: look.minimap ? '64px' : undefined }} />
    </section>
  );
}
