// The main window's page is handed the links the app was opened with once, then those of
// later launches, through its Platform's watchLinks. Waits until `want` calls have arrived
// (or a quiet period), and reports them with the session's record of the launch links.
const shell = window.__VORLIN_SHELL__;
const want = 3;
const calls = [];
// The page's Platform, from the holder module the build names "platform.js". A driver runs
// outside any module, so a module script of the page fetches it; it is there once the
// interface has started.
async function pagePlatform() {
  for (let i = 0; i < 800 && !window.__driverPlatform; i++) {
    const script = document.createElement("script");
    script.type = "module";
    script.textContent = 'import { platform } from "/assets/platform.js"; try { window.__driverPlatform = platform(); } catch {}';
    document.head.append(script);
    await new Promise((r) => setTimeout(r, 25));
    script.remove();
  }
  return window.__driverPlatform || null;
}
(await pagePlatform()).watchLinks((links) => calls.push(links));
for (let i = 0; i < 800 && calls.length < want; i++) await new Promise((r) => setTimeout(r, 25));
return {
  calls,
  session: sessionStorage.getItem("vorlin.launchLink"),
  windows: await shell.post("operation", "window:list", {}),
};
