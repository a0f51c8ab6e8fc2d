// `npm run server` as people run it: stopping npm stops the server.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const alive = (pid: number) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

/** The processes whose parent is the given one. */
function childrenOf(pid: number): number[] {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

describe('npm run server', () => {
  it.each(['SIGTERM', 'SIGINT'] as const)('stops its server process when npm gets %s', async (signal) => {
    const dir = mkdtempSync(join(tmpdir(), 'vorlin-npm-'));
    const npm = spawn('npm', ['run', 'server', '--', '--port', '0', '--data-dir', dir], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    try {
      let output = '';
      await new Promise<void>((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no start: ${output}`)), 20_000);
        npm.stdout!.on('data', (chunk: Buffer) => {
          output += chunk.toString();
          if (output.includes('Vorlin local server at ')) {
            clearTimeout(timer);
            resolve();
          }
        });
      });
      const all = (pid: number): number[] => childrenOf(pid).flatMap((c) => [c, ...all(c)]);
      const under = all(npm.pid!);
      expect(under.length).toBeGreaterThan(0);
      npm.kill(signal);
      const end = Date.now() + 10_000;
      while (under.some(alive) && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
      expect(under.filter(alive)).toEqual([]);
    } finally {
      npm.kill('SIGKILL');
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
