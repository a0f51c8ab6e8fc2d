// A frame of another origin can reach the message handler but has no bridge and no key:
// whatever it posts runs nothing.
const shell = window.__VORLIN_SHELL__;
let forged = 0;
shell.onEvent((event) => { if (event === "forged") forged++; });
await shell.post("operation", "event:listen", { event: "forged" });
const frameScript = `
  const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vorlin;
  const out = { hasBridge: !!window.__VORLIN_SHELL__, hasHandler: !!h, origin: String(location.origin) };
  const tries = [
    { kind: "operation", name: "event:emit", args: { event: "forged", payload: null } },
    { key: "", kind: "operation", name: "event:emit", args: { event: "forged", payload: null } },
    { key: "0".repeat(64), kind: "command", name: "device_name", args: {} },
  ];
  (async () => {
    out.replies = [];
    if (h) for (const t of tries) { try { out.replies.push(JSON.parse(await h.postMessage(JSON.stringify(t)))); } catch (e) { out.replies.push({ thrown: String(e) }); } }
    parent.postMessage(out, "*");
  })();`;
const frame = document.createElement("iframe");
frame.src = "data:text/html," + encodeURIComponent("<script>" + frameScript + "<\/script>");
const result = new Promise((resolve) => window.addEventListener("message", (m) => resolve(m.data), { once: true }));
document.body.appendChild(frame);
const fromFrame = await Promise.race([result, new Promise((r) => setTimeout(() => r({ timedOut: true }), 8000))]);
await new Promise((r) => setTimeout(r, 500));
return { fromFrame, forged };
