// Command round trips and refusals, as the page's promises see them.
const shell = window.__VORLIN_SHELL__;
const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, type: typeof error, error }));
const raw = (text) => window.webkit.messageHandlers.vorlin.postMessage(text).then((t) => JSON.parse(t));
return {
  deviceName: await settle(shell.post("command", "device_name", {})),
  pushRegister: await settle(shell.post("command", "push_register", {})),
  unknown: await settle(shell.post("command", "token_Get", {})),
  trailingBlank: await settle(shell.post("command", "device_name ", {})),
  otherCapitals: await settle(shell.post("command", "save_PDF", { label: "pdf-1", path: "/tmp/x.pdf" })),
  argsNotObject: await settle(shell.post("command", "device_name", "text")),
  noKey: await raw(JSON.stringify({ kind: "command", name: "device_name", args: {} })),
  wrongKey: await raw(JSON.stringify({ key: "0".repeat(64), kind: "command", name: "device_name", args: {} })),
  notText: await window.webkit.messageHandlers.vorlin.postMessage({ kind: "command" }).then((t) => JSON.parse(t)),
  refusedPath: await settle(shell.post("operation", "opener:open-path", { path: "/etc/passwd" })),
  refusedUrl: await settle(shell.post("operation", "opener:open-url", { url: "file:///etc/passwd" })),
  unknownOperation: await settle(shell.post("operation", "shell:execute", { program: "true" })),
  missingTarget: await settle(shell.post("operation", "opener:open-path", {})),
  unchosenWrite: await settle(shell.post("operation", "fs:write-text-file", { path: "/tmp/vorlin-window-never-written.md", contents: "x" })),
  updateCheck: await settle(shell.post("operation", "updater:check", {})),
  updateInstallUnknown: await settle(shell.post("operation", "updater:install", { id: "nope" })),
  launchLinks: await settle(shell.post("operation", "deep-link:get-current", {})),
  windows: await settle(shell.post("operation", "window:list", {})),
  features: shell.features,
};
