// The HTTP and WebSocket services against the stand-in server on port 8790.
const shell = window.__VORLIN_SHELL__;
const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, type: typeof error, error }));
const b64 = (text) => btoa(text);
const fetchOp = (url, extra = {}) => settle(shell.post("operation", "http:fetch", { url, method: "GET", headers: [], body: null, ...extra }));
const result = {};
result.numericLoopback = await fetchOp("http://127.0.0.1:8790/x");
result.otherHost = await fetchOp("https://example.invalid/api");
result.tokenHostOtherPath = await fetchOp("https://oauth2.googleapis.com/other");
const posted = await fetchOp("http://localhost:8790/api/sheets?x=1", {
  method: "POST", headers: [["Content-Type", "application/json"], ["Origin", "vorlin://localhost"]], body: b64('{"a":1}'),
});
if (posted.ok) posted.value.echo = JSON.parse(atob(posted.value.body));
result.posted = posted;

// WebSocket: frames and the close come back as events of this window.
const frames = [];
shell.onEvent((event, payload) => { if (event.startsWith("vorlin://websocket/")) frames.push(payload); });
const socket = await settle(shell.post("operation", "websocket:connect", { url: "ws://localhost:8790/sheets/s1/live", headers: [["Authorization", "Bearer tok"]] }));
result.socket = socket;
if (socket.ok) {
  const id = socket.value;
  await shell.post("operation", "event:listen", { event: "vorlin://websocket/" + id });
  const wait = async (n) => { for (let i = 0; i < 200 && frames.length < n; i++) await new Promise((r) => setTimeout(r, 25)); };
  await wait(1);
  await shell.post("operation", "websocket:send", { id, type: "binary", data: b64("\x01\x02\x03") });
  await wait(2);
  await shell.post("operation", "websocket:send", { id, type: "close", code: 1000 });
  await wait(3);
  result.frames = frames.slice();
  result.sendAfterClose = await settle(shell.post("operation", "websocket:send", { id, type: "text", data: "late" }));
}
result.refused = await settle(shell.post("operation", "websocket:connect", { url: "ws://localhost:8790/refuse", headers: [] }));
return result;
