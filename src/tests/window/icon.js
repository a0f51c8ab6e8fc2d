// Opens a second window and stays open, so the test can read both windows' icons.
const shell = window.__VORLIN_SHELL__;
await shell.post("operation", "webview:create-window", { label: "sheet-icon", url: "index.html", title: "Vorlin sheet", width: 400, height: 300 });
await new Promise((r) => setTimeout(r, 60000));
return null;
