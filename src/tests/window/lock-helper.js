// Runs in the second window: relays its "lock-sheets" events to the main window.
const shell = window.__VORLIN_SHELL__;
const channel = new BroadcastChannel("vorlin-test");
shell.onEvent((event, payload) => { if (event === "lock-sheets") channel.postMessage({ kind: "lock-sheets", payload, label: shell.label }); });
await shell.post("operation", "event:listen", { event: "lock-sheets" });
channel.postMessage({ kind: "ready", label: shell.label });
return null;
