// The main window's page with the engine's module: the answers it shows for its sample
// sheet, and how the scheme serves the module's two files (the compiled code must come as
// "application/wasm", or the web view cannot compile it while it streams in).
const root = document.getElementById("root");
for (let i = 0; i < 400 && root.dataset.state === "starting"; i++) await new Promise((r) => setTimeout(r, 25));
const sample = [...document.querySelectorAll("#sample li")].map((li) => ({
  text: li.querySelector("code").textContent,
  answer: li.querySelector("output").textContent,
  kind: li.querySelector("output").dataset.kind,
}));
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
  state: root.dataset.state,
  busy: root.getAttribute("aria-busy"),
  shellShown: !document.getElementById("shell").hidden,
  failureShown: !document.getElementById("failure").hidden,
  sample,
  wasm: await served(wasmPath),
  glue: await served(named("js")),
  streaming,
};
