// Opens a second window (and a hidden one, which must not keep the app from counting as put
// away), then records every "lock-sheets" here and, relayed over a broadcast channel, in the
// other windows, with the time it arrived. Once both pages listen it opens a third window; the
// test then iconifies the windows one after the other from outside. Ends once the main and
// the second window have an event and a further quiet moment has passed (or after a time-out).
const shell = window.__VORLIN_SHELL__;
const channel = new BroadcastChannel("vorlin-test");
const events = [];
let otherReady = false;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
channel.onmessage = (m) => {
  if (m.data.kind === "ready" && m.data.label === "sheet-test") otherReady = true;
  if (m.data.kind === "lock-sheets") events.push({ window: m.data.label === "sheet-test" ? "other" : m.data.label, at: Date.now(), payload: m.data.payload });
};
shell.onEvent((event, payload) => { if (event === "lock-sheets") events.push({ window: "main", at: Date.now(), payload }); });
await shell.post("operation", "event:listen", { event: "lock-sheets" });
await shell.post("operation", "webview:create-window", { label: "sheet-test", url: "index.html#/sheets/abc", title: "Vorlin sheet", width: 400, height: 300 });
await shell.post("operation", "webview:create-window", { label: "pdf-test", url: "index.html#/print", title: "Vorlin print", width: 400, height: 300, visible: false });
for (let i = 0; i < 400 && !otherReady; i++) await sleep(25);
// Both pages listen now: a third window tells the test to start iconifying.
await shell.post("operation", "webview:create-window", { label: "sheet-go", url: "index.html", title: "Vorlin go", width: 200, height: 200 });
const start = Date.now();
const both = () => events.some((e) => e.window === "main") && events.some((e) => e.window === "other");
while (Date.now() - start < 30000 && !both()) await sleep(25);
await sleep(700);
return { otherReady, events };
