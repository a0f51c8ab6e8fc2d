// A first lock PIN set through the app's own screens, signed in against the local server: at
// the address of the user's sheet ARGS.sheet the palette's "Lock this sheet" asks for a PIN
// (the fingerprint confirms it), the PIN dialog takes ARGS.pin twice, the page's lock PIN
// service refreshes the copy through the Platform, and the command locks the sheet. With
// ARGS.framed the app runs in a frame (app-frame.js) that gets the token from the test, for
// a keychain that holds nothing. Reports what the page showed, the commands the frame sent,
// whether the lock reached the sheet list kept for the next start, and what the page keeps
// in local storage and IndexedDB that looks like a PIN copy. (After platform-prelude.js,
// app-frame.js and app-steps.js.)
const frame = ARGS.framed ? await appFrame() : null;
const win = frame ? frame.contentWindow : window;
const { doc, text, type, press, find } = appSteps(win);
const result = { signedIn: await until(() => text().includes(ARGS.shellText), 30000) };
if (!result.signedIn) return { ...result, drawn: text().slice(0, 300) };

win.location.hash = `#/sheets/${ARGS.sheet}`;
press(win, "k", { ctrlKey: true });
const field = await until(() => doc().querySelector("[cmdk-input]"), 10000);
result.palette = Boolean(field);
if (!field) return result;
type(field, "lock");
const command = await until(() => find("[cmdk-item]", "Lock this sheet"), 10000);
result.command = Boolean(command);
if (!command) return result;
command.click();

const newPin = await until(() => doc().querySelector('input[aria-label="New PIN"]'), 20000);
if (!newPin) return { ...result, drawn: text().slice(0, 300) };
const dialog = newPin.closest('[role="dialog"]');
result.dialog = dialog.innerText.split("\n")[0];
type(newPin, ARGS.pin);
type(doc().querySelector('input[aria-label="Type it again"]'), ARGS.pin);
const confirm = await until(() => {
  const button = dialog.querySelector('button[type="submit"]');
  return button && !button.disabled ? button : null;
});
confirm.click();
result.closed = await until(() => !dialog.isConnected, 30000);

// The copy the service wrote after the server took the PIN, as the Platform reads it; in a
// frame, the save and clear the refresh tried.
if (frame) {
  result.refreshTried = await until(() => frameCommands.some((c) => c.name === "pin_copy_clear"), 30000);
  result.commands = frameCommands.filter((c) => c.name.startsWith("pin_copy_"));
} else {
  for (let i = 0; i < 300 && !result.copy; i++) {
    const read = await settle(P.pinCopy.read());
    if (read.ok && read.value) result.copy = read.value;
    else await sleep(100);
  }
}
result.read = await settle(P.pinCopy.read());
// The lock the server took, in the sheet list the next start shows before any answer.
const keptLocked = () => (JSON.parse(localStorage.getItem("vorlin.kept.sheets")) ?? []).some((s) => s.id === ARGS.sheet && s.locked);
result.lockKept = await until(keptLocked, 10000);

// Local storage and IndexedDB of the app's origin, searched for a copy's fields.
const looksLikeCopy = (s) => /"(salt|hash)"\s*:/.test(s) || s.includes(ARGS.userId + '","salt');
const kept = [];
for (let i = 0; i < localStorage.length; i++) {
  const key = localStorage.key(i);
  if (looksLikeCopy(key) || looksLikeCopy(localStorage.getItem(key) ?? "")) kept.push(`localStorage ${key}`);
}
const asText = (v) => {
  if (v instanceof ArrayBuffer || ArrayBuffer.isView(v)) return new TextDecoder().decode(v instanceof ArrayBuffer ? v : v.buffer);
  try {
    return JSON.stringify(v) ?? String(v);
  } catch {
    return String(v);
  }
};
result.databases = [];
for (const { name } of await indexedDB.databases()) {
  result.databases.push(name);
  const db = await new Promise((resolve, reject) => {
    const open = indexedDB.open(name);
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error);
  });
  for (const store of db.objectStoreNames) {
    const rows = await new Promise((resolve) => {
      const all = db.transaction(store).objectStore(store).getAll();
      all.onsuccess = () => resolve(all.result);
      all.onerror = () => resolve([]);
    });
    if (rows.some((row) => looksLikeCopy(asText(row)))) kept.push(`IndexedDB ${name}/${store}`);
  }
  db.close();
}
result.kept = kept;
return result;
