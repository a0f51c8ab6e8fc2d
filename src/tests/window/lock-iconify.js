// Opens a second window, then records every "lock-sheets" here and, relayed over a
// broadcast channel, in the other window, with the time it arrived. The test iconifies the
// windows one after the other from outside; ends once both windows have an event and a
// further quiet moment has passed (or after a time-out).
const shell = window.__VORLIN_SHELL__;
const channel = new BroadcastChannel("vorlin-test");
const events = [];
let otherReady = false;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
channel.onmessage = (m) => {
  if (m.data.kind === "ready") otherReady = true;
  if (m.data.kind === "lock-sheets") events.push({ window: "other", at: Date.now(), payload: m.data.payload });
};
shell.onEvent((event, payload) => { if (event === "lock-sheets") events.push({ window: "main", at: Date.now(), payload }); });
await shell.post("operation", "event:listen", { event: "lock-sheets" });
await shell.post("operation", "webview:create-window", { label: "sheet-test", url: "index.html#/sheets/abc", title: "Vorlin sheet", width: 400, height: 300 });
for (let i = 0; i < 400 && !otherReady; i++) await sleep(25);
const start = Date.now();
const both = () => events.some((e) => e.window === "main") && events.some((e) => e.window === "other");
while (Date.now() - start < 30000 && !both()) await sleep(25);
await sleep(700);
return { otherReady, events };
