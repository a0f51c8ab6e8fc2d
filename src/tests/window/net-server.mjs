// Stand-in for the local server in the network window test: an HTTP echo and a WebSocket
// echo on port 8790 (the one plain-HTTP address the permission sets allow).
import http from "node:http";
import { WebSocketServer } from "ws";

const server = http.createServer((req, res) => {
  const chunks = [];
  req.on("data", (c) => chunks.push(c));
  req.on("end", () => {
    res.writeHead(201, { "content-type": "application/json", "x-test": "yes" });
    res.end(JSON.stringify({ method: req.method, url: req.url, origin: req.headers.origin ?? null,
                             type: req.headers["content-type"] ?? null, body: Buffer.concat(chunks).toString() }));
  });
});
const wss = new WebSocketServer({ noServer: true });
server.on("upgrade", (req, socket, head) => {
  if (req.url.startsWith("/refuse")) {
    socket.end("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  wss.handleUpgrade(req, socket, head, (ws) => {
    ws.send("hello " + (req.headers.authorization ?? ""));
    ws.on("message", (data, isBinary) => ws.send(data, { binary: isBinary }));
  });
});
server.on("error", (e) => {
  console.log(e.code === "EADDRINUSE" ? "busy" : "error " + e.message);
  process.exit(0);
});
server.listen({ port: 8790, host: "::", ipv6Only: false }, () => console.log("ready"));
