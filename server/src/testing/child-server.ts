// The server as `npm run server` runs it, in a child process on a free port over a data folder,
// for tests that measure it from outside or kill it.
import { spawn, type ChildProcess } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const main = resolve(dirname(fileURLToPath(import.meta.url)), '..', 'main.ts');

export interface ChildServer {
  process: ChildProcess;
  apiBase: string;
  liveUrl(sheetId: string): string;
  /** Every line of its output so far. */
  lines: string[];
  /** Signs in by e-mailed code, read from the server's output as a person would. */
  signIn(email: string): Promise<string>;
  /** The resident memory of the server process, in bytes. */
  rss(): number;
  /** Ends it by SIGKILL and waits until it is gone. */
  kill(): Promise<void>;
  /** Stops it by SIGTERM and waits until it is gone. */
  stop(): Promise<void>;
}

export async function startChildServer(dataDir: string): Promise<ChildServer> {
  const child = spawn(process.execPath, ['--import', 'tsx', main, '--port', '0', '--data-dir', dataDir], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const lines: string[] = [];
  const exited = new Promise<void>((r) => child.once('exit', () => r()));
  let waiting: Array<() => void> = [];
  const take = (chunk: Buffer) => {
    lines.push(...chunk.toString('utf8').split('\n').filter(Boolean));
    for (const w of waiting.splice(0)) w();
  };
  child.stdout!.on('data', take);
  child.stderr!.on('data', take);
  const line = async (pattern: RegExp, ms = 15_000): Promise<RegExpExecArray> => {
    const end = Date.now() + ms;
    for (;;) {
      for (const l of lines) {
        const m = pattern.exec(l);
        if (m) return m;
      }
      if (Date.now() > end || child.exitCode !== null) throw new Error(`no line ${pattern}: ${lines.join('\n')}`);
      await new Promise<void>((r) => {
        waiting.push(r);
        setTimeout(r, 50);
      });
    }
  };
  const apiBase = (await line(/^Vorlin local server at (\S+)$/))[1]!;
  const call = async (path: string, body: unknown) =>
    fetch(apiBase + path, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(body),
    });
  return {
    process: child,
    apiBase,
    liveUrl: (sheetId) => `${apiBase.replace(/^http/, 'ws')}/sheets/${sheetId}/live`,
    lines,
    async signIn(email) {
      await call('/auth/email-otp/send-verification-otp', { email, type: 'sign-in' });
      const escaped = email.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
      const code = (await line(new RegExp(`sign-in code for ${escaped}: (\\d{6})`)))[1]!;
      const answer = (await (await call('/auth/sign-in/email-otp', { email, otp: code })).json()) as { token: string };
      return answer.token;
    },
    rss() {
      const m = /^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${child.pid}/status`, 'utf8'));
      return Number(m![1]) * 1024;
    },
    async kill() {
      child.kill('SIGKILL');
      await exited;
      waiting = [];
    },
    async stop() {
      child.kill('SIGTERM');
      await exited;
    },
  };
}
