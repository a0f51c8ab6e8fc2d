// Opens a second window, then counts "lock-sheets" here and, relayed over a broadcast
// channel (shared between windows), in the other window. Ends as soon as both have one,
// or after a quiet period.
const shell = window.__VORLIN_SHELL__;
const channel = new BroadcastChannel("vorlin-test");
const counts = { main: 0, other: 0, payloads: [] };
let otherReady = false;
channel.onmessage = (m) => {
  if (m.data.kind === "ready") otherReady = true;
  if (m.data.kind === "lock-sheets") { counts.other++; counts.payloads.push(m.data.payload); }
};
shell.onEvent((event, payload) => { if (event === "lock-sheets") { counts.main++; counts.payloads.push(payload); } });
await shell.post("operation", "event:listen", { event: "lock-sheets" });
await shell.post("operation", "webview:create-window", { label: "sheet-test", url: "index.html#/sheets/abc", title: "Vorlin", width: 400, height: 300 });
for (let i = 0; i < 400 && !otherReady; i++) await new Promise((r) => setTimeout(r, 25));
const start = Date.now();
counts.main = 0; counts.other = 0; counts.payloads = [];
while (Date.now() - start < 4000 && !(counts.main > 0 && counts.other > 0)) await new Promise((r) => setTimeout(r, 25));
return { otherReady, windows: await shell.post("operation", "window:list", {}), ...counts };
