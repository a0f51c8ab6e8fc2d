// A later start of the app with the server out of reach, in a frame (app-frame.js) signed in
// with the case's token for a keychain that holds nothing: the locked sheet ARGS.sheet takes
// ARGS.pin on its own page, which the lock PIN service can only check offline. Reports what
// the page showed before and after, and the copy's commands the frame sent. (After
// platform-prelude.js, app-frame.js and app-steps.js.)
const frame = await appFrame();
const win = frame.contentWindow;
const { doc, text, type } = appSteps(win);
const result = { signedIn: await until(() => text().includes(ARGS.shellText), 30000) };
if (!result.signedIn) return { ...result, drawn: text().slice(0, 300) };

win.location.hash = `#/sheets/${ARGS.sheet}`;
const field = await until(() => doc().querySelector('input[aria-label="PIN"]'), 20000);
result.locked = text().includes(ARGS.lockedText);
if (!field) return { ...result, drawn: text().slice(0, 300) };
type(field, ARGS.pin);
const alert = await until(() => doc().querySelector('[role="alert"]'), 20000);
result.answer = alert ? alert.innerText : null;
result.digits = field.value;
result.commands = frameCommands.filter((c) => c.name.startsWith("pin_copy_"));
if (!alert) result.drawn = text().slice(0, 300);
return result;
