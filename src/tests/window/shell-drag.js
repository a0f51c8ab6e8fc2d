// The shell's drag regions in the signed-in app: where the sidebar's title row has empty
// space and its Search button, and the same of the page's header when the page draws one.
// The test reads them from the local server, where this page leaves them as the title of the
// user's sheet ARGS.ready, presses on each with the real pointer, and makes the sheet
// ARGS.done once it has. Reports the presses the buttons got. (After platform-prelude.js and
// app-steps.js.)
const { doc, text } = appSteps(window);
location.hash = "#/sheets"; // the user's list of sheets, inside the shell
const shown = () => doc().querySelector('aside [data-vorlin-drag-region]');
const drawn = await until(() => shown() || text().includes(ARGS.shellText), 30000);
const token = await P.token.read();
const call = (method, path, body) =>
  P.send(`${ARGS.api}${path}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    ...(body !== undefined && { body: JSON.stringify(body) }),
  });
const centre = (e) => {
  const r = e.getBoundingClientRect();
  return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
};
const pressed = [];
const pair = (region, button, name) => {
  button.addEventListener("mousedown", () => pressed.push(name));
  return { space: centre(region), button: centre(button), name };
};
const targets = [];
if (shown()) {
  await sleep(300); // laid out and drawn
  const row = shown();
  targets.push(pair(row.querySelector("[data-vorlin-drag-region]"), row.querySelector('button[aria-label^="Search"]'), "search"));
  const header = doc().querySelector("main header[data-vorlin-drag-region]");
  const spacer = header && header.querySelector("[data-vorlin-drag-region]");
  const button = header && [...header.querySelectorAll("button")].at(-1);
  if (spacer && button) targets.push(pair(spacer, button, "header"));
}
await call("POST", "/sheets", { id: ARGS.ready, title: JSON.stringify({ targets, ratio: devicePixelRatio }) });
if (!targets.length) return { shell: false, drawn: Boolean(drawn) };
for (let i = 0; i < 600; i++) {
  const done = await call("GET", `/sheets/${ARGS.done}`);
  if (done.status === 200) break;
  await sleep(100);
}
return { shell: true, pressed };
