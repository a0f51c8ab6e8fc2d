// The editor's engine bridge: one engine for the editor's life, run over every line on each
// change, its result handed to the screen just after the editor's update.
import { createEngine } from '../engine/engine.ts';
import type { EngineOptions, LineResult, SheetResult, SplitSummary } from '../engine/types.ts';
import { identityResolver, toLineView, type LineView, type NameResolver } from './lineView.ts';

export interface SheetEvaluator {
  /** One `LineView` per line of `lines`. */
  evaluate(lines: readonly string[]): LineView[];
  /** The result of the last `evaluate`, or null before the first. */
  latest(): SheetResult | null;
  /** Frees the engine's part of the module now; whoever destroys the editor calls it. */
  release(): void;
}

export function createSheetEvaluator(
  getOptions: () => EngineOptions,
  onResult: (result: SheetResult) => void,
  resolverFactory: () => NameResolver = () => identityResolver,
): SheetEvaluator {
  const engine = createEngine();
  let latest: SheetResult | null = null;
  // What the previous evaluation made each line's view from, to hand the view out again
  // while the line's result, text and colouring are the same.
  let madeResults: readonly LineResult[] = [];
  let madeTexts: readonly string[] = [];
  let madeViews: readonly LineView[] = [];
  let madeWithSpans = false;
  let madeSplit: SplitSummary | null = null;

  function madeAt(k: number, result: LineResult, text: string): LineView | undefined {
    return madeResults[k] === result && madeTexts[k] === text ? madeViews[k] : undefined;
  }

  return {
    evaluate(lines) {
      const options = { ...getOptions(), now: Date.now() };
      const result = engine.evaluate(lines, options);
      latest = result;
      const withSpans = result.lines.some((line) => line.spans.length > 0);
      queueMicrotask(() => onResult(result));
      const resolve = resolverFactory();
      const count = result.lines.length;
      // Lines above an edit keep their index; lines below it move by the change in length.
      const delta = count - madeResults.length;
      const sameColouring = withSpans === madeWithSpans;
      const texts = new Array<string>(count);
      const views = new Array<LineView>(count);
      for (let i = 0; i < count; i++) {
        const line = result.lines[i] as LineResult;
        const text = lines[i] ?? '';
        let view: LineView | undefined;
        if (sameColouring && (line.kind !== 'settle' || result.split === madeSplit))
          view = madeAt(i, line, text) ?? (delta === 0 ? undefined : madeAt(i - delta, line, text));
        texts[i] = text;
        views[i] = view ?? toLineView(line, text, withSpans, result.split, resolve);
      }
      madeResults = result.lines;
      madeTexts = texts;
      madeViews = views;
      madeWithSpans = withSpans;
      madeSplit = result.split;
      return views;
    },
    latest: () => latest,
    release() {
      engine.release();
      madeResults = madeTexts = [];
      madeViews = [];
    },
  };
}
