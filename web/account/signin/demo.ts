// The welcome page's animation as arithmetic: which row of the sample sheet is being typed at a
// tick, how far, and whether its caret and answer show. WelcomeDemo draws it.
import { sampleLine, sampleSheet, type SamplePerson, type SampleRow } from '../../screens/sampleSheet.ts';

/** How long one tick of the animation lasts. */
export const demoTickMs = 70;

/** Ticks a typed row stays active after its last character, and when its answer and caret change. */
export const demoHoldTicks = 34;
export const demoAnswerDelay = 6;
export const demoCaretHold = 16;

export interface DemoPerson {
  name: string;
  /** The person colour number (`personPaletteAt`). */
  colour: number;
}

export const demoPeople: Readonly<Record<SamplePerson, DemoPerson>> = Object.freeze({
  me: Object.freeze({ name: 'Rafe', colour: 0 }),
  Dagny: Object.freeze({ name: 'Dagny', colour: 1 }),
  Zofia: Object.freeze({ name: 'Zofia', colour: 2 }),
});

export interface DemoStep {
  /** The row's place in the sheet. */
  row: number;
  /** Characters of its line. */
  length: number;
  /** Ticks it stays active: its length and the hold. */
  duration: number;
}

export interface DemoTiming {
  /** The rows with an author, in sheet order: the ones the animation types. */
  steps: readonly DemoStep[];
  /** Ticks of one round through them. */
  cycle: number;
}

export function demoTimingOf(rows: readonly SampleRow[]): DemoTiming {
  const steps: DemoStep[] = [];
  rows.forEach((sample, row) => {
    if (sample.author === null) return;
    const length = sampleLine(sample).length;
    steps.push({ row, length, duration: length + demoHoldTicks });
  });
  return { steps, cycle: steps.reduce((sum, step) => sum + step.duration, 0) };
}

export const demoTiming: DemoTiming = demoTimingOf(sampleSheet);

/** The animation at one tick. */
export interface DemoFrame {
  /** The sheet row being typed. */
  active: number;
  /** Ticks into it. */
  p: number;
  /** Characters of its line shown so far; all of them means its styled spans show. */
  typed: number;
  caret: boolean;
  answer: boolean;
}

export function demoFrame(counter: number, timing: DemoTiming = demoTiming): DemoFrame {
  let p = counter % timing.cycle;
  let at = 0;
  while (at < timing.steps.length - 1 && p >= timing.steps[at]!.duration) {
    p -= timing.steps[at]!.duration;
    at += 1;
  }
  const step = timing.steps[at]!;
  return {
    active: step.row,
    p,
    typed: Math.min(p, step.length),
    caret: p < step.length + demoCaretHold,
    answer: p >= step.length + demoAnswerDelay,
  };
}
