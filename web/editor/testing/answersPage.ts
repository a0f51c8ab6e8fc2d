// A test page's editor: a CodeMirror view with the answers, the editor's theme and the
// standard keys, over a fresh sheet evaluator. Browser tests and the keystroke benchmark
// mount it into a blank page of the test rig and reach it through `window.__answers`.
import { defaultKeymap } from '@codemirror/commands';
import { EditorState } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import { evaluateSheet } from '../../engine/engine.ts';
import { __test as engineTest, loadEngineModule } from '../../engine/module.ts';
import type { EngineOptions, SheetResult } from '../../engine/types.ts';
import { answersExtension, peopleFacet, type EvaluateLines, type PersonColors } from '../answers.ts';
import { engineOptionsFrom } from '../engineOptions.ts';
import { createSheetEvaluator } from '../evaluator.ts';
import { editorTheme } from '../theme.ts';
import { applyTestColours } from './colours.ts';

export interface AnswersPageOptions {
  text?: string;
  people?: PersonColors;
  options?: Partial<EngineOptions>;
  /** The editor's height in px; it scrolls inside. */
  height?: number;
  /** Replaces the evaluator's evaluation (to hand the editor views of a test's making). */
  evaluate?: EvaluateLines;
}

export interface AnswersPage {
  view: EditorView;
  options: EngineOptions;
  results: SheetResult[];
  /** Time spent inside the engine's evaluations, in ms, since the page was mounted. */
  engineTime: number;
  evaluateSheet: typeof evaluateSheet;
  engineTest: typeof engineTest;
  /** While on, every evaluation fails. */
  setFailing(on: boolean): void;
  destroy(): void;
}

export async function mountAnswersPage(config: AnswersPageOptions = {}): Promise<AnswersPage> {
  await loadEngineModule();
  applyTestColours(document.documentElement);
  document.body.style.margin = '0';
  const parent = document.createElement('div');
  parent.style.cssText = `width: 900px; height: ${config.height ?? 600}px; font-family: sans-serif`;
  document.body.append(parent);

  const options: EngineOptions = Object.freeze({ ...engineOptionsFrom(null, null, null), ...config.options });
  const page = { results: [] as SheetResult[], engineTime: 0, failing: false };
  const evaluator = createSheetEvaluator(
    () => options,
    (result) => page.results.push(result),
  );
  const evaluate = config.evaluate ?? evaluator.evaluate;
  const timed = (lines: readonly string[]) => {
    if (page.failing) throw new Error('failing on purpose');
    const start = performance.now();
    try {
      return evaluate(lines);
    } finally {
      page.engineTime += performance.now() - start;
    }
  };
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: config.text ?? '',
      extensions: [
        keymap.of(defaultKeymap),
        peopleFacet.of(config.people ?? {}),
        answersExtension(timed),
        editorTheme,
        EditorView.theme({ '&': { height: '100%' }, '.cm-scroller': { overflow: 'auto' } }),
      ],
    }),
  });
  const mounted: AnswersPage = Object.assign(page, {
    view,
    options,
    evaluateSheet,
    engineTest,
    setFailing(on: boolean) {
      page.failing = on;
    },
    destroy() {
      view.destroy();
      evaluator.release();
      parent.remove();
    },
  });
  (window as unknown as { __answers: AnswersPage }).__answers = mounted;
  return mounted;
}
