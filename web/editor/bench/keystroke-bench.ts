// Keystroke to answer drawn, in Debian's Chromium, on the engine benchmarks' realistic
// 10,000-line sheet: real keystrokes (page.keyboard) type and delete a digit near the end and
// near the top of the sheet, each timed from the keydown's time stamp to the first frame
// painted after the edited line's new answer is in the DOM, each answer checked against
// evaluateSheet's. First on the test page's editor alone, then on the lab page with a live
// sheet of the local server (binding, local copy, window channel, room), where a peer's
// edits are timed too, from the peer's change to its answer painted on the page. Prints
// figures and ratios to the budgets; it asserts nothing but the answers.
//
//   npx tsx web/editor/bench/keystroke-bench.ts [--quick]
//
// Builds the engine's module and the native corpus driver first.
import type { Browser, Page } from 'playwright-core';
import { testServer } from '../../../server/src/test-helpers.ts';
import { evaluateSheet } from '../../engine/engine.ts';
import { loadEngineModule } from '../../engine/module.ts';
import { benchOptions, buildDriver, corpus } from '../../engine/bench/nativeDriver.ts';
import { newSheetDoc, readBody, sheetBody } from '../../sync/doc/sheetDoc.ts';
import { blankPath, startBrowserRig } from '../../sync/doc/testing/browser.ts';
import { LiveRoom } from '../../sync/live/liveRoom.ts';
import { nodeConnector } from '../../sync/live/nodeConnector.ts';
import { newPresenceStore } from '../../sync/live/presence.ts';
import { labPath, startLabRig } from '../testing/labRig.ts';
import type { KeystrokeTime } from '../testing/keystrokeProbe.ts';

const quick = process.argv.includes('--quick');
const LINES = 10_000;
/** Keystrokes per place, half typing the digit and half deleting it. */
const KEYSTROKES = quick ? 40 : 100;
const WARM_UP = quick ? 6 : 20;
const frameBudget = 16;
const worstBudget = 33;

function percentile(values: readonly number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))] as number;
}

/** A line's answer as the editor draws it: the value, a space and the unit. */
function drawnAnswer(lines: readonly string[], at: number): string | null {
  const answer = evaluateSheet(lines, { ...benchOptions, now: Date.now() }).lines[at]?.answer;
  return answer ? answer.value + (answer.unit ? ` ${answer.unit}` : '') : null;
}

interface Place {
  readonly name: string;
  readonly index: number;
  /** The edited line's answer without and with the digit. */
  readonly answers: readonly [string | null, string | null];
}

/** The first line from `from` (stepping by `step`) whose answer a leading digit changes. */
function findPlace(name: string, lines: readonly string[], from: number, step: number): Place {
  for (let i = from; i >= 0 && i < lines.length; i += step) {
    const line = lines[i] as string;
    if (!/^\d/.test(line)) continue;
    const edited = [...lines];
    edited[i] = `7${line}`;
    const before = drawnAnswer(lines, i);
    const after = drawnAnswer(edited, i);
    if (before && after && before !== after) return { name, index: i, answers: [before, after] };
  }
  throw new Error(`no line to edit ${name}`);
}

interface Run {
  readonly times: KeystrokeTime[];
  readonly wrong: string[];
}

async function keystrokes(page: Page, place: Place, count: number): Promise<Run> {
  await page.evaluate(`window.__probe.caretTo(${place.index + 1})`);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const times: KeystrokeTime[] = [];
  const wrong: string[] = [];
  for (let k = 0; k < count; k++) {
    const typing = k % 2 === 0;
    const expected = place.answers[typing ? 1 : 0];
    await page.evaluate(`window.__probe.arm(${place.index + 1}, ${JSON.stringify(expected)})`);
    await page.keyboard.press(typing ? '7' : 'Backspace');
    const time = (await page.evaluate(`Promise.race([
      window.__probe.result(),
      new Promise((resolve) => setTimeout(() => resolve(null), 3000)),
    ])`)) as KeystrokeTime | null;
    if (time) times.push(time);
    else wrong.push(String(await page.evaluate(`window.__probe.shown(${place.index + 1})`)));
  }
  return { times, wrong };
}

function report(label: string, times: readonly KeystrokeTime[], budget: number): void {
  if (times.length === 0) {
    console.log(`  ${label.padEnd(14)} no keystroke showed its answer`);
    return;
  }
  const ms = times.map((t) => t.ms);
  const total = ms.reduce((a, b) => a + b, 0);
  const engine = times.reduce((a, t) => a + t.engineMs, 0);
  const median = percentile(ms, 50);
  console.log(
    `  ${label.padEnd(14)} median ${median.toFixed(1).padStart(5)} ms  p95 ${percentile(ms, 95).toFixed(1).padStart(5)} ms` +
      `  engine ${((100 * engine) / total).toFixed(0).padStart(3)}%  median/${budget} ms = ${(median / budget).toFixed(2)}`,
  );
}

/** A page with the test editor over `lines` and the keystroke probe. */
async function editorPage(browser: Browser, origin: string, lines: readonly string[]): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
  await page.goto(origin + blankPath);
  await page.evaluate(`(async (text, options) => {
    const { mountAnswersPage } = await import('/editor/testing/answersPage.ts');
    const { installKeystrokeProbe } = await import('/editor/testing/keystrokeProbe.ts');
    const page = await mountAnswersPage({ text, options, height: 800 });
    window.__probe = installKeystrokeProbe(page.view, () => page.engineTime);
  })(${JSON.stringify(lines.join('\n'))}, ${JSON.stringify(benchOptions)})`);
  return page;
}

/**
 * Keystrokes at each place, after untimed ones, reported against the frame budget at the
 * first place (near the end) and against the worst-case budget at the others (near the
 * top, where every total below reads the edited line). Gives the keystrokes that failed.
 */
async function atPlaces(page: Page, places: readonly Place[]): Promise<string[]> {
  const wrong: string[] = [];
  const all: KeystrokeTime[] = [];
  for (const place of places) {
    const warm = await keystrokes(page, place, WARM_UP);
    const run = await keystrokes(page, place, KEYSTROKES);
    wrong.push(...warm.wrong, ...run.wrong);
    all.push(...run.times);
    report(place.name, run.times, place === places[0] ? frameBudget : worstBudget);
  }
  report('all', all, frameBudget);
  return wrong;
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(condition: () => boolean | Promise<boolean>, what: string, ms = 60_000): Promise<void> {
  const end = Date.now() + ms;
  while (!(await condition())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await pause(50);
  }
}

/** The peer's edits: the digit typed and deleted at the start of the place's line, timed to the page's paint. */
async function peerEdits(page: Page, doc: ReturnType<typeof newSheetDoc>, place: Place, count: number): Promise<Run> {
  const times: KeystrokeTime[] = [];
  const wrong: string[] = [];
  const body = sheetBody(doc);
  // The edited line on screen, so that its answer is drawn.
  await page.evaluate(`window.__probe.caretTo(${place.index + 1})`);
  for (let k = 0; k < count; k++) {
    const typing = k % 2 === 0;
    const expected = place.answers[typing ? 1 : 0];
    await page.evaluate(`window.__probe.armRemote(${place.index + 1}, ${JSON.stringify(expected)})`);
    const at = readBody(doc)
      .split('\n')
      .slice(0, place.index)
      .reduce((n, line) => n + line.length + 1, 0);
    const since = performance.timeOrigin + performance.now();
    if (typing) body.insert(at, '7');
    else body.delete(at, 1);
    const time = (await page.evaluate(`Promise.race([
      window.__probe.result(),
      new Promise((resolve) => setTimeout(() => resolve(null), 5000)),
    ])`)) as KeystrokeTime | null;
    if (time) times.push({ ...time, ms: time.paintedAt - since });
    else wrong.push(String(await page.evaluate(`window.__probe.shown(${place.index + 1})`)));
  }
  return { times, wrong };
}

/** The lab page on a live sheet holding `lines`, with a Node peer on the same sheet. */
async function labRun(lines: readonly string[], places: readonly Place[]): Promise<string[]> {
  const t = await testServer();
  const rig = await startLabRig(t.server.url);
  const doc = newSheetDoc();
  let room: LiveRoom | null = null;
  try {
    const ann = await t.user('ann@example.org', 'Ann');
    const ben = await t.user('ben@example.org', 'Ben');
    await t.call('POST', '/sheets', { body: { id: 'bench' }, token: ann.token });
    const link = (await t.call('POST', '/sheets/bench/links', { body: { role: 'editor' }, token: ann.token })).body;
    await t.call('POST', `/links/${link.token}/join`, { token: ben.token });
    let synced = false;
    room = new LiveRoom({
      doc,
      awareness: newPresenceStore(doc),
      connect: nodeConnector(`${t.server.apiBase.replace(/^http/, 'ws')}/sheets/bench/live`, () => ben.token),
      onSynced: () => (synced = true),
    });
    await until(() => synced, 'the peer to sync');
    sheetBody(doc).insert(0, lines.join('\n'));

    const page = await rig.browser.newPage({ viewport: { width: 1000, height: 900 } });
    const user = { ...ann.user, username: null, avatarUrl: null, avatarColor: '0' };
    const address = new URLSearchParams({ sheet: 'bench', token: ann.token, user: JSON.stringify(user) });
    await page.goto(`${rig.origin}${labPath}?${address}`);
    await until(
      async () =>
        (await page.evaluate(
          `window.__lab.editor?.view.state.doc.lines === ${lines.length} && window.__lab.session.room?.status === 'connected'`,
        )) as boolean,
      'the lab page to show the sheet',
    );
    await page.evaluate(`(async () => {
      const { installKeystrokeProbe } = await import('/editor/testing/keystrokeProbe.ts');
      window.__probe = installKeystrokeProbe(window.__lab.editor.view, () => window.__lab.engineTime);
    })()`);
    console.log(`lab page, live sheet: keystrokes, then a peer's edits from its change to the answer painted`);
    const wrong = await atPlaces(page, places);
    // The page's last keystrokes reach the peer first.
    await until(() => readBody(doc) === lines.join('\n'), 'the peer to have the page’s edits');
    const peer = await peerEdits(page, doc, places[0] as Place, KEYSTROKES);
    wrong.push(...peer.wrong);
    report('peer’s edit', peer.times, frameBudget);
    console.log('  (a peer’s edit includes its room’s 50 ms batch and the trip through the server)');
    return wrong;
  } finally {
    room?.destroy();
    await rig.stop();
    await t.server.close();
  }
}

async function main(): Promise<void> {
  buildDriver();
  await loadEngineModule();
  const lines = corpus(0, LINES);
  const places = [findPlace('near the end', lines, lines.length - 5, -1), findPlace('near the top', lines, 1, 1)];
  for (const place of places) console.log(`${place.name}: line ${place.index + 1}, "${lines[place.index]}"`);

  const rig = await startBrowserRig();
  try {
    console.log(
      `keystroke to answer drawn, ${LINES} lines, ${KEYSTROKES} keystrokes per place after ${WARM_UP} untimed`,
    );
    const wrong: string[] = [];
    // The floor: the same keystrokes on a two-line sheet (input, one frame, the harness).
    const small = ['1 + 1', '2 km'];
    const floorPage = await editorPage(rig.browser, rig.origin, small);
    const floorPlace = findPlace('floor', small, 0, 1);
    await keystrokes(floorPage, floorPlace, WARM_UP);
    const floor = await keystrokes(floorPage, floorPlace, KEYSTROKES);
    await floorPage.close();
    report('2-line sheet', floor.times, frameBudget);

    const page = await editorPage(rig.browser, rig.origin, lines);
    wrong.push(...(await atPlaces(page, places)));
    wrong.push(...floor.wrong);
    await page.close();
    wrong.push(...(await labRun(lines, places)));
    if (wrong.length) {
      console.error(
        `${wrong.length} keystrokes never showed evaluateSheet's answer; shown: ${wrong.slice(0, 5).join(', ')}`,
      );
      process.exitCode = 1;
    } else {
      console.log('every answer equals evaluateSheet’s');
    }
  } finally {
    await rig.stop();
  }
}

await main();
// The local server leaves a handle open after it has closed; the figures are out.
process.exit();
