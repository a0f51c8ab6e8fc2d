// The page when the engine's compiled code cannot be had: each row loads the real page (its
// text as the scheme serves it, its real modules) in a frame whose fetch of the .wasm file
// is changed, and reports what the page shows within a time limit. "intact" changes nothing
// and shows that the frame alone does not make the page fail.
const page = await (await fetch("/")).text();
const rows = ["intact", "missing", "not-found", "truncated", "garbled"];

function fetchPatch(mode) {
  const realFetch = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
    if (mode === "intact" || !url.endsWith(".wasm")) return realFetch(input, init);
    // A name the table does not hold: the scheme answers with the page itself.
    if (mode === "missing") return realFetch(url.replace(/[^/]+\.wasm$/, "vorlin-engine-gone.wasm"), init);
    if (mode === "not-found") return new Response("", { status: 404 });
    const bytes = new Uint8Array(await (await realFetch(input, init)).arrayBuffer());
    const body = mode === "truncated" ? bytes.slice(0, bytes.length >> 1) : bytes.map((b, i) => (i >= 8 && i < 4096 ? 0xff : b));
    return new Response(body, { status: 200, headers: { "Content-Type": "application/wasm" } });
  };
}

async function load(mode) {
  const frame = document.createElement("iframe");
  const patch = `<script>(${fetchPatch.toString()})(${JSON.stringify(mode)});</script>`;
  frame.srcdoc = page.replace(/<head>/i, "<head>" + patch);
  document.body.append(frame);
  const started = Date.now();
  let doc = null;
  while (Date.now() - started < 15000) {
    await new Promise((r) => setTimeout(r, 25));
    doc = frame.contentDocument;
    const root = doc && doc.getElementById("root");
    if (root && root.childElementCount > 0) break;
  }
  const root = doc && doc.getElementById("root");
  const failure = doc && doc.getElementById("failure");
  const row = {
    mode,
    state: failure ? "failed" : root && root.childElementCount > 0 ? "ready" : "starting",
    ms: Date.now() - started,
    failureShown: failure ? failure.getBoundingClientRect().height > 0 : null,
    failureRole: failure ? failure.getAttribute("role") : null,
    failureText: failure ? failure.textContent : null,
    // The interface drew into the root (the gate's page), not the failure.
    appShown: root ? root.childElementCount > 0 && !failure : null,
    drawn: root ? root.innerText.trim() : null,
  };
  frame.remove();
  return row;
}

const out = [];
for (const mode of rows) out.push(await load(mode));
return out;
