// A stand-in sign-in provider for the sign-in window cases, on a loopback port of its own:
//   GET  /redirect?to=<url>          answers 302 to the address
//   GET  /page?id=<id>&then=<step>   a page that probes what it can reach from the sign-in
//                                    window, reports it, then does <step>: "go:<url>" sets
//                                    location.href, "wait" stays (the case closes the window)
//   POST /report/<id>                a page's probe: logged as {"report": id, "value": …}
//   GET  /seen/<id>                  {"seen": true|false}, for the app's page (any origin)
// Prints {"ready": true}, {"base": "http://127.0.0.1:N"}, then one JSON line per report.
import http from 'node:http';

const log = (entry) => console.log(JSON.stringify(entry));
const seen = new Set();

const page = (id, then) => `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Provider</title></head>
<body><p>Sign in</p><script>
(async () => {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const probe = {
    messageHandler: Boolean(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vorlin),
    webkit: typeof window.webkit,
    shell: typeof window.__VORLIN_SHELL__,
    cookie: document.cookie,
    storage: Object.keys(localStorage),
    href: location.href,
  };
  document.cookie = 'sid=provider-session; max-age=3600; path=/';
  localStorage.setItem('provider', 'kept');
  // Places a sign-in page may not take the window to.
  const here = location.href;
  for (const away of ['file:///etc/passwd', 'data:text/html,<p>elsewhere</p>']) {
    location.href = away;
    await sleep(300);
  }
  probe.stayed = location.href === here;
  probe.cookieSet = document.cookie;
  await fetch('/report/${id}', { method: 'POST', body: JSON.stringify(probe) });
  const then = ${JSON.stringify(then)};
  if (then.startsWith('go:')) location.href = then.slice(3);
})();
</script></body></html>`;

const server = http.createServer((req, res) => {
  const url = new URL(req.url ?? '/', 'http://127.0.0.1');
  const reported = /^\/report\/([\w-]+)$/.exec(url.pathname);
  const asked = /^\/seen\/([\w-]+)$/.exec(url.pathname);
  if (req.method === 'GET' && url.pathname === '/redirect') {
    res.writeHead(302, { Location: url.searchParams.get('to') ?? '/' });
    return res.end();
  }
  if (req.method === 'GET' && url.pathname === '/page') {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    return res.end(page(url.searchParams.get('id') ?? 'page', url.searchParams.get('then') ?? 'wait'));
  }
  if (req.method === 'POST' && reported) {
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => {
      seen.add(reported[1]);
      log({ report: reported[1], value: JSON.parse(body) });
      res.end('ok');
    });
    return;
  }
  if (req.method === 'GET' && asked) {
    res.writeHead(200, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
    return res.end(JSON.stringify({ seen: seen.has(asked[1]) }));
  }
  res.writeHead(404);
  res.end();
});

server.listen(0, '127.0.0.1', () => {
  log({ ready: true });
  log({ base: `http://127.0.0.1:${server.address().port}` });
});
