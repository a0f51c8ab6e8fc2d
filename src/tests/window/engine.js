// The main window's page with the engine's module: the interface starts once the module has
// loaded, and the scheme serves the module's two files (the compiled code must come as
// "application/wasm", or the web view cannot compile it while it streams in).
const root = document.getElementById("root");
for (let i = 0; i < 400 && root.childElementCount === 0; i++) await new Promise((r) => setTimeout(r, 25));
const failed = document.getElementById("failure") !== null;
// The module's files are named by the main module (hashed names of the build).
const main = document.querySelector('script[type="module"]');
const mainText = await (await fetch(main.src)).text();
const named = (ext) => {
  const m = mainText.match(new RegExp("/assets/[\\w.-]+\\." + ext + "(?=[\"'`])"));
  return m ? m[0] : null;
};
const served = async (path) => {
  if (!path) return null;
  const r = await fetch(path);
  const bytes = new Uint8Array(await r.arrayBuffer());
  return { path, status: r.status, type: r.headers.get("content-type"), length: bytes.length, head: [...bytes.slice(0, 4)] };
};
const wasmPath = named("wasm");
let streaming = null;
if (wasmPath) {
  try {
    const compiled = await WebAssembly.compileStreaming(fetch(wasmPath));
    streaming = { ok: true, exports: WebAssembly.Module.exports(compiled).length };
  } catch (e) {
    streaming = { ok: false, error: String(e) };
  }
}
return {
  state: failed ? "failed" : root.childElementCount > 0 ? "ready" : "starting",
  drawn: root.innerText.trim(),
  wasm: await served(wasmPath),
  glue: await served(named("js")),
  streaming,
};
