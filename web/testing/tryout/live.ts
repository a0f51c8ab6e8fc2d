// Tried as two new users would, on the README's commands: `./scripts/run.sh` starts the app
// and the local server; the owner signs in with the code printed in its output, goes through
// onboarding, writes a sheet and sees its answers, locks it, opens it again with the PIN and
// shares it by link (the Share popover's link, through the clipboard). A second person, the
// app's second copy of `./scripts/run.sh --second` (its own session bus, HOME, XDG folders and
// keyring), signs in with their own code and joins by pasting the link into the palette. Both
// then type: each line shows, with its answer, in the other window within a second, and each
// window shows the other's caret with its name. Last, the owner changes name, theme and editor
// look, signs out and in again. xdotool drives both windows; every step waits for what it
// expects in the window's text (the host's test mode) before the next, and takes a
// screenshot. Screenshots: build/tryout/live/.
import { execFileSync } from 'node:child_process';
import { App, call, keptToken, say, signUp, sleep, startOwner, Tryout, typeBudget, until } from './lib.ts';

const tryout = new Tryout('live');
const pin = '2468';

/** Into the sheet's text at its end, from anywhere on the sheet page: F2 (the title), Enter, Ctrl+End. */
async function toSheetEnd(app: App): Promise<void> {
  await app.keys('F2', 'Return', 'ctrl+End');
}

/**
 * Types a new last line and measures how long after its last key the other window shows it
 * with its answer (the host writes the text five times a second, so up to 200 ms of the
 * figure is the reading).
 */
async function typedLive(from: App, to: App, line: string, answer: RegExp): Promise<number> {
  await toSheetEnd(from);
  await from.keys('Return');
  await from.type(line.slice(0, -1));
  await sleep(1000);
  const typed = Date.now();
  tryout.xdo('type', line.slice(-1));
  await to.sees(answer, `“${line}” with its answer`, 5_000, undefined, 20);
  const took = Date.now() - typed;
  say(`${to.name} showed “${line}” with its answer ${took} ms after ${from.name} typed its last key`);
  if (took > 1000) throw new Error(`${to.name} took ${took} ms to show ${from.name}'s line`);
  return took;
}

await tryout.run(async () => {
  const owner = await startOwner(tryout);
  const ownerPerson = { email: 'olive@example.org', name: 'Olive Owner', username: 'olive' };
  await signUp(tryout, owner, owner, ownerPerson);

  // A sheet: the tour's first sheet, its title first, then three lines.
  const sheetId = await owner.sheetId();
  await owner.type('Trip budget');
  await owner.keys('Return');
  await typeBudget(owner);
  tryout.shot('owner-sheet');

  // Lock it: the first PIN, confirmed by the code e-mailed for it (no fingerprint reader here).
  let mark = owner.output.length;
  await owner.keys('ctrl+l');
  await owner.sees('Set a lock PIN', 'the PIN dialog');
  const unlockCode = await owner.codeFor(ownerPerson.email, mark);
  await owner.sees('Code from the email', 'the code step');
  tryout.shot('owner-pin-code');
  await owner.type(unlockCode);
  await owner.sees('New PIN', 'the PIN step');
  await owner.type(pin);
  await owner.type(pin);
  tryout.shot('owner-pin-new');
  await owner.keys('Return');
  await owner.sees('Locked. It asks for', 'the lock’s toast');
  tryout.shot('owner-locked');
  // All windows iconified is a lock signal: the sheet shows locked, and opens with the PIN.
  tryout.xdo('windowminimize', '--sync', owner.window);
  await sleep(1500);
  await until('the owner’s window shown again', () => {
    owner.focus();
    return tryout.xdo('getactivewindow') === owner.window;
  });
  await sleep(1000);
  await owner.sees('Trip budget is locked', 'the locked sheet');
  await owner.sees('Type your PIN to open it.', 'the PIN entry');
  tryout.shot('owner-locked-page');
  await owner.type(pin);
  await owner.sees(/sum in CAD\s*[\d,]+\.\d\d CAD/, 'the sheet opened with the PIN');
  tryout.shot('owner-unlocked');

  // Share it by link: the Share popover's "Share with a link" copies a new link.
  await owner.press('Share');
  await owner.sees('Only people in this sheet', 'the Share popover');
  await owner.press('Share with a link');
  await owner.sees('Link copied', 'the link copied');
  const link = await until('the link on the clipboard', () =>
    execFileSync('xclip', ['-o', '-selection', 'clipboard'], { env: tryout.env, encoding: 'utf8' }).trim(),
  );
  say(`share link ${link}`);
  tryout.shot('owner-link');
  await owner.keys('Escape');

  // The second person: `./scripts/run.sh --second`, their own code, onboarding, the link in the palette.
  say('starting ./scripts/run.sh --second');
  const second = new App(tryout, 'second', ['--second']);
  await second.start(960, 120_000);
  await second.sees(/./, 'its own window');
  const secondPerson = { email: 'max@example.org', name: 'Max Member', username: 'max' };
  await signUp(tryout, second, owner, secondPerson);
  await second.keys('ctrl+k');
  await second.focused('Search sheets, lines and commands');
  await second.keys('ctrl+v');
  await second.sees('Join “Trip budget”', 'the join command');
  tryout.shot('second-palette');
  await second.keys('Return');
  await second.sees(/sum in CAD\s*[\d,]+\.\d\d CAD/, 'the shared sheet with its answers', 20_000, new RegExp(sheetId));
  tryout.shot('second-joined');

  // Both edit live, and each sees the other's caret with its name.
  await typedLive(owner, second, 'taxi 40 CAD', /taxi 40 CAD[^\n]*40\.00 CAD/);
  await typedLive(second, owner, 'coffee 12 EUR', /coffee 12 EUR[^\n]*12\.00 EUR/);
  await owner.sees('Max Member', 'the second person’s caret');
  await second.sees('Olive Owner', 'the owner’s caret');
  await sleep(500);
  tryout.shot('both-live');

  // The owner's name, theme and editor look, in Settings.
  await owner.keys('ctrl+comma');
  await owner.sees('Synced', 'the settings dialog’s profile, this device synced');
  await owner.press('Edit');
  await owner.sees('Edit name', 'the name dialog');
  await owner.keys('ctrl+a');
  await owner.type('Olive Otter');
  await owner.keys('Return');
  await owner.gone('Edit name');
  await owner.sees('Olive Otter', 'the new name');
  tryout.shot('owner-name');
  await owner.press('Appearance');
  await owner.sees('Theme', 'the appearance pane');
  await owner.press('Blue');
  await until('the theme chosen', () => owner.page().focus === 'Blue' && owner.page().checked === 'true');
  const token = keptToken(tryout.env);
  const me = await call(token ?? null, 'GET', '/me');
  if (me.preference?.theme !== 'blue') throw new Error(`the theme stored: ${JSON.stringify(me.preference)}`);
  tryout.shot('owner-theme');
  await owner.press('Editor');
  await owner.sees('Highlight the current line', 'the editor pane');
  await owner.tabTo('Highlight the current line');
  const before = owner.page().checked;
  await owner.keys('space');
  const after = await until('the switch turned', () => owner.page().checked !== before && owner.page().checked);
  say(`“Highlight the current line” went from ${before} to ${after}`);
  tryout.shot('owner-editor-look');

  // Sign out (Security) and in again with a new code.
  await owner.press('Security');
  await owner.sees('Sign out', 'the security pane');
  await owner.press('Sign out');
  await owner.sees('Continue with email', 'the welcome page after signing out', 20_000, /welcome/);
  tryout.shot('owner-signed-out');
  await owner.keys('Tab', 'Tab', 'Tab', 'Return');
  await sleep(600);
  mark = owner.output.length;
  await owner.type(ownerPerson.email);
  await owner.keys('Return');
  await owner.type(await owner.codeFor(ownerPerson.email, mark));
  // The settings dialog outlives signing out: a new sign-in in this window shows it again, on Security.
  await owner.sees('Signed in on 1 device', 'the settings dialog on Security again', 30_000, /#\/sheets/);
  tryout.shot('owner-signed-in-again');
  await owner.keys('Escape');
  await owner.gone('Signed in on 1 device');
  await owner.sees('Trip budget', 'the owner’s sheet in the list');
  tryout.shot('owner-sheets');
});
