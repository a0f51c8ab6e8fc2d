// The outside world of the provider sign-in case, on localhost:8790 (so the case runs it in a
// network namespace of its own), run from the repository with
//   node --import tsx src/tests/window/signin-servers.ts
// The local test identity provider under "/idp" and the local server in test mode (trusting
// that provider) under everything else, where a test build of the interface running in the
// desktop app looks for both. A page of the provider gets a script that presses the button
// queued last with POST /__press/<button> (Continue when none is); nothing else is changed.
// Prints {"ready": true}, then one JSON line for each code exchange (its status and whether
// its verifier is the one behind the challenge the sign-in page got, by S256) and each social
// sign-in (its status).
import { createHash } from 'node:crypto';
import http, { type IncomingMessage, type ServerResponse } from 'node:http';
import { startTestModeServer } from '../../../server/src/test-controls.ts';
import { startTestIdp } from '../../../server/src/testing/idp.ts';

const log = (entry: unknown) => console.log(JSON.stringify(entry));
const front = 'localhost:8790';

const idp = await startTestIdp({ port: 0 });
const server = await startTestModeServer({ port: 0, host: '127.0.0.1', identity: idp.trust, log: () => {} });
let press = 'Continue';

const pressScript = (button: string) =>
  `<script>addEventListener('load', () => setTimeout(() => { const b = [...document.querySelectorAll('form button')]` +
  `.find((x) => x.textContent.trim() === ${JSON.stringify(button)}); if (b) b.click(); }, 100));</script>`;

function readBody(req: IncomingMessage): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

const s256 = (verifier: string) => createHash('sha256').update(verifier, 'ascii').digest('base64url');

async function forward(req: IncomingMessage, res: ServerResponse): Promise<void> {
  const path = req.url ?? '/';
  const pressed = /^\/__press\/(.+)$/.exec(path);
  if (req.method === 'POST' && pressed) {
    press = decodeURIComponent(pressed[1]!);
    res.writeHead(204).end();
    return;
  }
  const target = new URL(path.startsWith('/idp/') ? idp.url : server.url);
  const body = await readBody(req);
  const headers = { ...req.headers, host: target.host, 'x-forwarded-host': front };
  const answer = await new Promise<{ status: number; headers: http.IncomingHttpHeaders; body: Buffer }>(
    (resolve, reject) => {
      const upstream = http.request(
        { host: target.hostname, port: target.port, path, method: req.method, headers },
        (r) => void readBody(r).then((b) => resolve({ status: r.statusCode ?? 502, headers: r.headers, body: b })),
      );
      upstream.on('error', reject);
      upstream.end(body);
    },
  );
  let out = answer.body;
  const html = String(answer.headers['content-type'] ?? '').startsWith('text/html');
  if (html && /^\/idp\/(apple\/auth\/authorize|google\/o\/oauth2\/v2\/auth)\?/.test(path)) {
    out = Buffer.from(out.toString('utf8').replace('</body>', `${pressScript(press)}</body>`));
    press = 'Continue';
  }
  if (path === '/idp/google/token') {
    const verifier = new URLSearchParams(body.toString('utf8')).get('code_verifier') ?? '';
    const challenges = idp.authorizations.filter((x) => x.query.code_challenge_method === 'S256');
    log({ exchange: { status: answer.status, s256: challenges.some((x) => x.query.code_challenge === s256(verifier)) } });
  }
  if (path === '/api/auth/sign-in/social') log({ social: answer.status });
  const sent = { ...answer.headers, 'content-length': String(out.length) };
  delete sent['transfer-encoding'];
  res.writeHead(answer.status, sent).end(out);
}

http
  .createServer((req, res) => {
    forward(req, res).catch((err: unknown) => {
      log({ error: String(err) });
      if (!res.headersSent) res.writeHead(502);
      res.end();
    });
  })
  .listen({ port: 8790, host: '::', ipv6Only: false }, () => log({ ready: true }));
