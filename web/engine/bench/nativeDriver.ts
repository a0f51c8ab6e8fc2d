// The native side of the engine's benchmarks in the web view: a driver built from the
// engine's sources (engine/wasm/bench/native_keystroke.cpp) that times the native engine and
// dumps the seeded corpus the benchmarks share.
import { execFileSync } from 'node:child_process';
import { existsSync, statSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import type { EngineOptions } from '../types.ts';

export const repo = fileURLToPath(new URL('../../../', import.meta.url));
export const buildDir = `${repo}build/wasm-native`;
export const driver = `${buildDir}/native_keystroke`;
/** libqalculate evaluating lines in process, built only where Debian's libqalculate-dev is. */
export const qalculateDriver = `${buildDir}/qalculate_lines`;

/** The options of the driver's loops (benchOptions of native_keystroke.cpp). */
export const benchOptions: EngineOptions = {
  currency: 'USD',
  units: 'metric',
  numberFormat: '1,234.56',
  timeZone: 'Europe/Berlin',
  now: 1718000000000,
  rates: { base: 'USD', rates: { EUR: 0.92, GBP: 0.79, JPY: 157.0, CHF: 0.89, CAD: 1.37 } },
  me: 'Ana',
};

/** Builds the engine's module and the native driver from the current sources. */
export function buildDriver(): void {
  // Both sides from the current sources: the module too.
  execFileSync(`${repo}scripts/build-engine-wasm.sh`, { stdio: 'ignore' });
  const sources = [`${repo}engine/wasm/bench/native_keystroke.cpp`, `${repo}engine/bench/corpus.cpp`];
  execFileSync(
    'cmake',
    ['-S', repo, '-B', buildDir, '-G', 'Ninja', '-DVORLIN_BUILD_HOST=OFF', '-DCMAKE_BUILD_TYPE=RelWithDebInfo'],
    { stdio: 'ignore' },
  );
  execFileSync('cmake', ['--build', buildDir, '-j6', '--target', 'vorlin_engine'], { stdio: 'inherit' });
  const library = `${buildDir}/engine/libvorlin_engine.a`;
  const newest = Math.max(...[...sources, library].map((f) => statSync(f).mtimeMs));
  if (existsSync('/usr/include/libqalculate/qalculate.h')) {
    const source = `${repo}engine/wasm/bench/qalculate_lines.cpp`;
    if (!existsSync(qalculateDriver) || statSync(qalculateDriver).mtimeMs < statSync(source).mtimeMs)
      execFileSync('g++', ['-std=c++20', '-O2', source, '-lqalculate', '-o', qalculateDriver], { stdio: 'inherit' });
  }
  if (existsSync(driver) && statSync(driver).mtimeMs >= newest) return;
  execFileSync(
    'g++',
    [
      '-std=c++20',
      '-O2',
      '-ffp-contract=off',
      `-I${repo}engine/include`,
      `-I${buildDir}/engine/generated`,
      ...sources,
      library,
      '-o',
      driver,
    ],
    { stdio: 'inherit' },
  );
}

/** The seeded corpus of the engine's own benchmarks: profile 0 is the realistic sheet. */
export function corpus(profile: number, lines: number): string[] {
  const out = execFileSync(driver, ['dump', String(profile), String(lines)], { maxBuffer: 1 << 28 });
  const text = out.toString('utf8').split('\n');
  text.pop();
  return text;
}
