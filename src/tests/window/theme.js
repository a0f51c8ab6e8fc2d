// The window theme reaches the page's prefers-color-scheme; null follows the desktop again.
const shell = window.__VORLIN_SHELL__;
const dark = () => window.matchMedia("(prefers-color-scheme: dark)").matches;
const settle = async () => { for (let i = 0; i < 20; i++) await new Promise((r) => requestAnimationFrame(r)); };
const before = dark();
await shell.post("operation", "window:set-theme", { theme: "dark" });
await settle();
const afterDark = { media: dark(), theme: await shell.post("operation", "window:theme", {}) };
await shell.post("operation", "window:set-theme", { theme: null });
await settle();
const afterSystem = dark();
let bad;
try { await shell.post("operation", "window:set-theme", { theme: "purple" }); } catch (e) { bad = e; }
return { before, afterDark, afterSystem, bad: typeof bad,
         maximize: await shell.post("operation", "window:toggle-maximize", {}) };
