// The main window shows the embedded page, the interface starts in it, and the page reaches
// the host through its Platform.
const root = document.getElementById("root");
for (let i = 0; i < 400 && root && root.childElementCount === 0; i++) await new Promise((r) => setTimeout(r, 25));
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
let state = "failed";
let text = null;
try {
  text = await (await pagePlatform()).deviceName();
  state = "ok";
} catch (error) {
  text = String(error);
}
return {
  href: location.href,
  origin: location.origin,
  secure: window.isSecureContext,
  title: document.title,
  size: [window.innerWidth, window.innerHeight],
  state,
  text,
  drawn: root ? root.innerText.trim() : null,
  failure: document.getElementById("failure") !== null,
  tokensFirst: document.head.firstElementChild ? document.head.firstElementChild.id : null,
  label: window.__VORLIN_SHELL__ ? window.__VORLIN_SHELL__.label : null,
};
