// The shell's WebSocket service through the Platform's connect, against the stand-in server.
const ws = "ws://localhost:8790/api/ws";
const open = async (url, token = "tok") => {
  const got = [];
  const socket = await P.connect(url, () => token)({ onMessage: (f) => got.push(typeof f === "string" ? f : [...f]), onClose: (c) => got.push({ close: c }) });
  return { socket, got, closed: () => got.some((x) => x && x.close !== undefined) };
};
const echo = await open(ws + "/echo");
await until(() => echo.got.length >= 1);
echo.socket.send("text frame");
echo.socket.send(new Uint8Array([1, 2, 3]));
await until(() => echo.got.length >= 3);
echo.socket.send("close 4403");
await until(echo.closed);

const dropped = await open(ws + "/echo", null);
await until(() => dropped.got.length >= 1);
dropped.socket.send("drop");
await until(dropped.closed);

const noCode = await open(ws + "/echo");
noCode.socket.send("close without code");
await until(noCode.closed);

const byClient = await open(ws + "/echo?by=client");
await until(() => byClient.got.length >= 1);
byClient.socket.close();

const silent = await open(ws + "/silent");
const silentAt = Date.now();
await until(silent.closed, 15000);

const attempt = (url) => settle(P.connect(url, () => "tok")({ onMessage() {}, onClose() {} }).then(() => "open"));
return {
  echo: echo.got, dropped: dropped.got, noCode: noCode.got,
  silent: { got: silent.got, ms: Date.now() - silentAt },
  refused: await attempt(ws + "/refuse"),
  numeric: await attempt("ws://127.0.0.1:8790/api/ws/echo?refused=numeric"),
  otherHost: await attempt("wss://example.invalid/api/ws/echo"),
  wrongScheme: await attempt("wss://localhost:8790/api/ws/echo?refused=tls"),
};
