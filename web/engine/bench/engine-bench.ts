// Benchmarks of the engine in the web view's module, through the TypeScript face (decode
// included), against the native engine on the same sheets and loops, and against two peer
// calculators on the lines they can all read. Prints figures and their ratios to the
// targets; it asserts only that the three calculators agree.
//
//   npx tsx web/engine/bench/engine-bench.ts [--quick]
//
// Builds the module and a native driver first; needs Debian's qalc, and prints libqalculate's
// in-process figure too when Debian's libqalculate-dev is installed.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { create, all } from 'mathjs';

import { encodeNumberFormat, encodeUnits, ratesId } from '../codec.ts';
import { decodeResult } from '../decode.ts';
import { createEngine } from '../engine.ts';
import { FIELD, __test, instance, loadEngineModule, optionalField, writeText } from '../module.ts';
import type { EngineOptions, NumberFormat, SheetResult } from '../types.ts';
import { benchOptions, buildDir, buildDriver, corpus, driver, qalculateDriver } from './nativeDriver.ts';

const quick = process.argv.includes('--quick');
const LINES = 10_000;
const ITERATIONS = quick ? 10 : 40;
// Untimed rounds first on both sides: WebAssembly starts on baseline code and compiles its
// hot functions optimized only after a while.
const WARM_UP = quick ? 4 : 10;
const profiles = ['realistic', 'prose-heavy', 'zone-heavy', 'adversarial', 'clockless'];

// ---------------------------------------------------------------- the native side

function nativeTimes(profile: number): { keystroke: number; worst: number } {
  const out = execFileSync(driver, [
    'time',
    String(profile),
    String(LINES),
    String(ITERATIONS),
    String(WARM_UP),
  ]).toString();
  const m = /keystroke=([\d.]+) worst=([\d.]+)/.exec(out);
  if (!m) throw new Error(`unexpected output of the native driver: ${out}`);
  return { keystroke: Number(m[1]), worst: Number(m[2]) };
}

// ---------------------------------------------------------------- the face

function median(v: number[]): number {
  const s = [...v].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)] as number;
}

/** The loop of native_keystroke.cpp: one line edited and a new `now` per evaluation. */
function faceRun(source: readonly string[], worst: boolean): number {
  const lines = [...source];
  let options: EngineOptions = { ...benchOptions };
  const engine = createEngine();
  engine.evaluate(lines, options);
  const at = Math.floor(lines.length / 2);
  const original = lines[at] as string;
  const times: number[] = [];
  // The first rounds are not timed: the engine tiers its hot code up only after a while.
  for (let k = -WARM_UP; k < ITERATIONS; k++) {
    lines[at] = k % 2 ? original : `${original}1`;
    const numberFormat: NumberFormat = worst && k % 2 === 0 ? '1.234,56' : '1,234.56';
    options = { ...options, now: options.now + 1000, numberFormat };
    const start = performance.now();
    const result = engine.evaluate(lines, options);
    if (k >= 0) times.push(performance.now() - start);
    if (result.lines.length !== lines.length) throw new Error('a line went missing');
  }
  // Free the module's side now: a 10,000-line sheet's caches are large, and a collection
  // would come too late for the next profile.
  (engine as unknown as { release(): void }).release();
  return median(times);
}

/**
 * The same loop on the module's C functions, timing apart what the face adds to the engine:
 * the decoding of each result (lines sent as the face sends them, one changed line).
 */
function decodeRun(source: readonly string[], worst: boolean): number {
  const inst = instance();
  const x = inst.exports;
  const handle = x.vorlin_engine_new();
  const rates = ratesId(x, inst, benchOptions.rates);
  const send = (start: number, removed: number, lines: readonly string[]): void => {
    let units = 0;
    for (const l of lines) units += l.length;
    const at = x.vorlin_scratch(lines.length * 4 + units * 2 + 8);
    const lengths = new Uint32Array(x.memory.buffer, at, lines.length);
    const chars = new Uint16Array(x.memory.buffer, at + lines.length * 4, units);
    let p = 0;
    lines.forEach((l, k) => {
      lengths[k] = l.length;
      for (let c = 0; c < l.length; c++) chars[p++] = l.charCodeAt(c);
    });
    x.vorlin_engine_replace(handle, start, removed, lines.length);
  };
  let previous: SheetResult | null = null;
  const evaluate = (now: number, format: NumberFormat): number => {
    const length = writeText(x, ['USD', 'Europe/Berlin', optionalField('Ana')].join(FIELD));
    const at = x.vorlin_engine_evaluate(handle, length, now, encodeUnits('metric'), encodeNumberFormat(format), rates);
    const start = performance.now();
    previous = decodeResult(x.memory.buffer, at, x.vorlin_result_words(), previous?.lines ?? [], previous);
    return performance.now() - start;
  };
  send(0, 0, source);
  let now = benchOptions.now;
  evaluate(now, '1,234.56');
  const at = Math.floor(source.length / 2);
  const original = source[at] as string;
  const times: number[] = [];
  for (let k = -WARM_UP; k < ITERATIONS; k++) {
    send(at, 1, [k % 2 ? original : `${original}1`]);
    now += 1000;
    const took = evaluate(now, worst && k % 2 === 0 ? '1.234,56' : '1,234.56');
    if (k >= 0) times.push(took);
  }
  x.vorlin_engine_delete(handle);
  return median(times);
}

// ---------------------------------------------------------------- the peers

interface PeerLine {
  vorlin: string;
  mathjs: string;
  qalc: string;
}

function peerLines(count: number, seed: number): PeerLine[] {
  let state = seed >>> 0;
  const next = (): number => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
  const int = (n: number): number => 1 + Math.floor(next() * n);
  const conversions: [string, string, string][] = [
    ['km', 'm', 'm'],
    ['mi', 'km', 'km'],
    ['lb', 'kg', 'kg'],
    ['kg', 'g', 'g'],
    ['ft', 'm', 'm'],
    ['cm', 'mm', 'mm'],
  ];
  const lines: PeerLine[] = [];
  for (let i = 0; i < count; i++) {
    const same = (text: string): PeerLine => ({ vorlin: text, mathjs: text, qalc: text });
    switch (i % 6) {
      case 0:
        lines.push(same(`${int(900)} * (${int(90)} + ${int(90)}) / ${int(9)}`));
        break;
      case 1:
        lines.push(same(`${int(30)}^2 - ${int(500)}.${int(9)}`));
        break;
      case 2:
        lines.push(same(`sqrt(${int(10000)}) + ${int(50)} * ${int(20)}`));
        break;
      case 3: {
        const [from, to] = conversions[int(conversions.length) - 1] as [string, string, string];
        const a = `${int(500)}.${int(9)}`;
        lines.push({ vorlin: `${a} ${from} in ${to}`, mathjs: `${a} ${from} to ${to}`, qalc: `${a} ${from} to ${to}` });
        break;
      }
      case 4: {
        const a = int(40);
        const b = int(900);
        lines.push({
          vorlin: `(${a} km + ${b} m) in m`,
          mathjs: `(${a} km + ${b} m) to m`,
          qalc: `(${a} km + ${b} m) to m`,
        });
        break;
      }
      default:
        lines.push(same(`${int(99)}.${int(99)} - ${int(999)} / ${int(50)} + ${int(9)}`));
    }
  }
  return lines;
}

function leadingNumber(text: string): number {
  const m = /^[−-]?[\d,]*\.?\d+(?:e[+-]?\d+)?/i.exec(text.trim().replace(/\u00a0/g, ''));
  if (!m) return NaN;
  return Number(m[0].replace(/,/g, '').replace('−', '-'));
}

/** Decimals written in a Vorlin answer: how far the others may differ from it. */
function tolerance(text: string): number {
  const m = /\.(\d+)/.exec(text);
  return 0.5 * 10 ** -(m ? (m[1] as string).length : 0) + 1e-9;
}

function cpuMs(body: () => void): number {
  const start = process.cpuUsage();
  body();
  const used = process.cpuUsage(start);
  return (used.user + used.system) / 1000;
}

function peers(): void {
  const count = quick ? 600 : 3000;
  const lines = peerLines(count, 20260601);
  const options: EngineOptions = { ...benchOptions, rates: null };

  // Vorlin: a fresh engine over the whole subset (every line parsed and evaluated). Its
  // teardown is not timed, as on the native side.
  const rounds = quick ? 3 : 10;
  let vorlinAnswers: string[] = [];
  const vorlinTimes: number[] = [];
  const own = lines.map((l) => l.vorlin);
  for (let r = 0; r < rounds; r++) {
    const engine = createEngine();
    vorlinTimes.push(
      cpuMs(() => {
        vorlinAnswers = engine.evaluate(own, options).lines.map((l) => l.answer?.text ?? `error: ${l.error?.message}`);
      }),
    );
    (engine as unknown as { release(): void }).release();
  }
  const vorlinPerLine = median(vorlinTimes) / count;

  // The native engine on the same lines, for the ratio of the module to it.
  mkdirSync(buildDir, { recursive: true });
  const ownFile = `${buildDir}/peer-lines-vorlin.txt`;
  writeFileSync(ownFile, lines.map((l) => l.vorlin).join('\n') + '\n');
  const cold = /cold=([\d.]+)/.exec(execFileSync(driver, ['cold', ownFile, String(rounds * 3)]).toString());
  const nativePerLine = cold ? Number(cold[1]) / count : NaN;

  // math.js: one evaluation per line.
  const math = create(all as NonNullable<typeof all>, { number: 'number' });
  let mathAnswers: number[] = [];
  const mathTimes: number[] = [];
  for (let r = 0; r < Math.max(1, rounds / 2); r++)
    mathTimes.push(
      cpuMs(() => {
        mathAnswers = lines.map((l) => {
          const v = math.evaluate(l.mathjs) as unknown;
          if (typeof v === 'number') return v;
          const unit = v as { toNumber(u: string): number; formatUnits(): string };
          return unit.toNumber(unit.formatUnits());
        });
      }),
    );
  const mathPerLine = median(mathTimes) / count;

  // qalc: its file mode over the same lines, one process, on its CPU time.
  const file = `${buildDir}/peer-lines.txt`;
  writeFileSync(file, lines.map((l) => l.qalc).join('\n') + '\n');
  // /usr/bin/time appends its figure to standard error, which is joined to the answers.
  const output = execFileSync('sh', ['-c', `/usr/bin/time -f 'cpu %U %S' qalc -t -nocurrencies -f '${file}' 2>&1`], {
    maxBuffer: 1 << 26,
    encoding: 'utf8',
  }).split('\n');
  const cm = output.map((l) => /^cpu ([\d.]+) ([\d.]+)$/.exec(l)).find((m) => m);
  const qalcAnswers = output.filter((l) => l.trim() !== '' && !l.startsWith('cpu ')).map(leadingNumber);
  const qalcPerLine = cm ? ((Number(cm[1]) + Number(cm[2])) * 1000) / count : NaN;

  // libqalculate in this process's sense: the library called line by line, no process
  // start and no file reading in the figure.
  let libPerLine = NaN;
  let libAnswers: number[] = [];
  if (existsSync(qalculateDriver)) {
    const out = execFileSync(qalculateDriver, [file, String(Math.max(1, rounds / 2))], {
      maxBuffer: 1 << 26,
      encoding: 'utf8',
    }).split('\n');
    const m = out.map((l) => /^per-line=([\d.]+)$/.exec(l)).find((x) => x);
    libPerLine = m ? Number(m[1]) / 1000 : NaN;
    libAnswers = out.filter((l) => l.trim() !== '' && !l.startsWith('per-line=')).map(leadingNumber);
  }

  // Agreement: every line, all of them, within the digits Vorlin shows.
  const disagreements: string[] = [];
  lines.forEach((l, i) => {
    const text = vorlinAnswers[i] ?? '';
    const ours = leadingNumber(text);
    const tol = tolerance(text);
    const theirs = [mathAnswers[i] as number, qalcAnswers[i] as number];
    if (libAnswers.length) theirs.push(libAnswers[i] as number);
    if (!Number.isFinite(ours) || theirs.some((t) => !(Math.abs(t - ours) <= tol)))
      disagreements.push(`${l.vorlin} → vorlin ${text}, math.js ${theirs[0]}, qalc ${theirs.slice(1).join(' / ')}`);
  });

  const ratio = (theirs: number, ours: number, goal: number): string =>
    `${(theirs / ours).toFixed(1)}×${Number.isFinite(goal) ? ` (goal ≥ ${goal}×) ${theirs / ours >= goal ? 'ok' : 'SHORT'}` : ''}`;
  console.log(`\npeers on ${count} unit and arithmetic lines (CPU time per line; native: wall time)`);
  console.log(
    `  vorlin  ${(vorlinPerLine * 1000).toFixed(2)} µs in WebAssembly, ${(nativePerLine * 1000).toFixed(2)} µs native (a fresh engine)`,
  );
  console.log(
    `  math.js ${(mathPerLine * 1000).toFixed(2)} µs  wasm ${ratio(mathPerLine, vorlinPerLine, 5)}  native ${ratio(mathPerLine, nativePerLine, 10)}`,
  );
  console.log(
    `  qalc    ${(qalcPerLine * 1000).toFixed(2)} µs  wasm ${ratio(qalcPerLine, vorlinPerLine, NaN)}  native ${ratio(qalcPerLine, nativePerLine, NaN)}  (one process over a file)`,
  );
  if (Number.isFinite(libPerLine))
    console.log(
      `  libqalculate ${(libPerLine * 1000).toFixed(2)} µs in process  wasm ${ratio(libPerLine, vorlinPerLine, NaN)}  native ${ratio(libPerLine, nativePerLine, NaN)}`,
    );
  else console.log('  libqalculate: not installed (Debian libqalculate-dev), no in-process figure');
  if (disagreements.length) {
    console.log(`  ${disagreements.length} lines disagree, for example:`);
    for (const d of disagreements.slice(0, 10)) console.log(`    ${d}`);
    process.exitCode = 1;
  } else {
    console.log('  all three agree on every line');
  }
}

// ---------------------------------------------------------------- main

buildDriver();
await loadEngineModule();
console.log(`keystroke path on ${LINES} lines, median of ${ITERATIONS} after ${WARM_UP} untimed (ms, decode included)`);
console.log('"decode": the part of the wasm figure spent decoding the result');
console.log('profile        wasm  (≤5)   worst (≤15)  native  worst   wasm/native (≤2.5)  decode  worst');
for (let p = 0; p < profiles.length; p++) {
  const name = (profiles[p] as string).padEnd(13);
  try {
    const lines = corpus(p, LINES);
    const native = nativeTimes(p);
    const keystroke = faceRun(lines, false);
    const worst = faceRun(lines, true);
    const ratio = Math.max(keystroke / native.keystroke, worst / native.worst);
    const decode = decodeRun(lines, false);
    const decodeWorst = decodeRun(lines, true);
    console.log(
      `${name} ${keystroke.toFixed(2).padStart(6)} ${keystroke <= 5 ? 'ok ' : 'OVER'}  ${worst
        .toFixed(2)
        .padStart(6)} ${worst <= 15 ? 'ok ' : 'OVER'}  ${native.keystroke.toFixed(2).padStart(6)} ${native.worst
        .toFixed(2)
        .padStart(6)}   ${ratio.toFixed(2)} ${ratio <= 2.5 ? 'ok  ' : 'OVER'}              ${decode
        .toFixed(2)
        .padStart(6)} ${decodeWorst.toFixed(2).padStart(6)}`,
    );
  } catch (e) {
    const message = (e instanceof Error ? e.message : String(e)).split('\n')[0];
    console.log(`${name} failed: ${message} (module memory ${(__test.memoryBytes() / 2 ** 20).toFixed(0)} MiB)`);
    process.exitCode = 1;
  }
}
peers();
