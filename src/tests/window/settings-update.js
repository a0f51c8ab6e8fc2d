// About's update check in the real web view of an installed copy: the app's page in a frame
// (app-frame.js; signed in as the stand-in server's user past onboarding, whose other calls
// the stand-in refuses: About needs nothing more of the server), the settings dialog opened
// with Ctrl+, on About, then "Check for updates" against the stand-in feed: a package signed
// with another key, an older version, then a good package. Reports each answer as the pane
// and the line under the navigation show it, and the installed program's hash; then presses
// that line's restart button. The frame names itself a sheet window, so no scheduled check
// runs in between.
const frame = await openAppFrame({ token: "window-test-token", label: "sheet-settings" });
const doc = () => frame.contentDocument;
const dialog = () => doc() && doc().querySelector('[role="dialog"]');
const buttons = () => (dialog() ? [...dialog().querySelectorAll("button")] : []);
const button = (text) => buttons().find((b) => b.textContent.trim() === text);
const installed = async () => (await P.send(server + "/installed-hash", { method: "GET", headers: {} })).text();

const opened = await until(() => {
  if (dialog()) return true;
  frame.contentWindow?.dispatchEvent(new frame.contentWindow.KeyboardEvent("keydown", { key: ",", ctrlKey: true }));
  return false;
}, 40000);
if (!opened) {
  await report("about", { opened, drawn: doc()?.body?.innerText.slice(0, 300) });
  return { opened };
}
// The gate may draw its overlays anew while the first route settles: ask until About shows.
const rows = () => (dialog() ? [...dialog().querySelectorAll('[data-slot="settings-row"]')] : []);
const versionRow = () => rows().find((row) => row.innerText.startsWith("Version"));
await until(() => versionRow() || void button("About")?.click(), 20000);
const seen = () => ({
  row: versionRow().innerText.split("\n").filter((line) => line.trim() !== ""),
  footer: dialog().querySelector('[data-slot="update-footer"]').innerText,
});
const r = { opened, idle: seen() };
for (const [scenario, detail] of [
  ["other-key", "Couldn’t check: try again when you’re online"],
  ["older", "You have the latest version"],
  ["good", "Vorlin 0.1.15 is ready: it opens with the next launch"],
]) {
  await post("/scenario/" + scenario);
  button("Check for updates").click();
  await until(() => versionRow().innerText.includes(detail), 30000);
  r[scenario] = { ...seen(), installed: await installed() };
}
r.toasts = [...doc().querySelectorAll("[data-sonner-toast]")].map((t) => t.innerText);
await report("about", r);
dialog().querySelector('button[data-slot="update-footer"]').click();
await new Promise(() => {}); // this program is replaced
