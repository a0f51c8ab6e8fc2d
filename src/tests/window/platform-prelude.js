// Put before each platform case's driver: the page's Platform (the page's own module, so the
// very object the interface uses), and the stand-in server on localhost:8790.
const shell = window.__VORLIN_SHELL__;
// A driver runs outside any module, where import() has no referrer: a module script of the
// page's own runs `body`, which imports what the driver needs and puts it at window[name],
// tried until it is there (once the interface has started: the engine's module loads first).
async function fromPageModule(name, body) {
  for (let i = 0; i < 800 && !window[name]; i++) {
    const script = document.createElement("script");
    script.type = "module";
    script.textContent = body;
    document.head.append(script);
    await new Promise((r) => setTimeout(r, 25));
    script.remove();
  }
  return window[name] || null;
}
// The page's Platform; none in a page that is not the app's, such as about:blank.
const P = shell
  ? await fromPageModule("__vorlinDriverPlatform",
      'import { platform } from "/assets/platform.js"; try { window.__vorlinDriverPlatform = platform(); } catch {}')
  : null;
const server = "http://localhost:8790";
const failure = (e) => ({ ok: false, type: typeof e, error: typeof e === "string" ? e : String(e && e.message), status: e && e.status });
const settle = (p) => p.then((value) => ({ ok: true, value }), failure);
const post = (path, value) => P.send(server + path, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(value ?? null) });
const report = (name, value) => post("/report/" + name, value);
const waitFor = (name) => P.send(server + "/wait/" + name, { method: "GET", headers: {} });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const until = async (test, ms = 10000) => { const end = Date.now() + ms; while (!test() && Date.now() < end) await sleep(20); return test(); };
const b64 = async (response) => { const bytes = new Uint8Array(await response.arrayBuffer()); let s = ""; for (const b of bytes) s += String.fromCharCode(b); return btoa(s); };
