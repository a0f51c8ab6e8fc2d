// Runs in the sheet window: tells the main window its page's address, label and size.
const shell = window.__VORLIN_SHELL__;
await shell.post("operation", "event:emit-to", {
  target: "main", event: "sheet-page", payload: { href: location.href, label: shell.label, size: [innerWidth, innerHeight] },
});
