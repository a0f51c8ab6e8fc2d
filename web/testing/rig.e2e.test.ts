// The rig and its test Platform: every member of the desktop Platform's contract, sheet
// windows, the print signal, the real PIN hash, and live sockets through the rig's proxy.
import { pbkdf2Sync } from 'node:crypto';
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { appRigForFile } from './appRigForFile.ts';

const rig = appRigForFile();
let token: string;
let page: Page;
beforeAll(async () => {
  ({ token } = await rig.signedInUser());
  page = await rig.openApp(await rig.newContext(), { token, path: '/sheets' });
  await rig.modules(page, { holder: '/platform/holder.ts', desktop: '/platform/desktopPlatform.ts' });
});

describe('the test Platform', () => {
  it('has every member of the desktop Platform, and its own words', async () => {
    const members = await page.evaluate(() => {
      const names = (object: object, prefix = ''): string[] =>
        Object.entries(object).flatMap(([key, value]) =>
          value !== null && typeof value === 'object' && !Array.isArray(value)
            ? names(value, `${prefix}${key}.`)
            : [`${prefix}${key}`],
        );
      const modules = (window as any).__modules;
      const test = modules.holder.platform();
      // Outside the shell the desktop object has no updater: the test one's is compared apart.
      const desktop = modules.desktop.desktopPlatform();
      return {
        test: names(test).sort(),
        desktop: names(desktop).sort(),
        words: [test.name, test.unlockName, test.deviceWord, test.routes, test.mainWindow, test.glass, test.browser],
      };
    });
    expect(members.test).toEqual([...members.desktop, 'updates.check', 'updates.relaunch'].sort());
    expect(members.words).toEqual(['linux', 'the test unlock', 'test rig', 'hash', true, false, null]);
  });

  it('opens a sheet window as a second page named "sheet-…", not the main window', async () => {
    const [opened] = await Promise.all([
      page.context().waitForEvent('page'),
      page.evaluate(() => (window as any).__modules.holder.platform().openSheetWindow('abc')),
    ]);
    await opened.waitForFunction(() => window.__platform !== undefined);
    const second = await opened.evaluate(() => ({
      name: window.name,
      hash: location.hash,
      flags: window.__platform!.flags,
    }));
    expect(second.name).toMatch(/^sheet-[0-9a-z]+$/);
    expect(second.hash).toBe('#/sheets/abc');
    expect(second.flags).toMatchObject({ mainWindow: false, label: second.name });
    expect(await rig.platformLog(page, 'openSheetWindow')).toEqual([{ member: 'openSheetWindow', args: ['abc'] }]);
    await opened.close();
  });

  it('records calls, answers what a test scripted, and fires the host events', async () => {
    await rig.answer(page, 'files.pick', { value: '/tmp/Rent.md' }, { error: 'the dialog failed' });
    const answers = await page.evaluate(async () => {
      const p = (window as any).__modules.holder.platform();
      const kind = { name: 'Markdown', extension: 'md' };
      const first = await p.files.pick('Rent.md', kind);
      const second = await p.files.pick('Rent.md', kind).catch((e: unknown) => ({ rejected: e }));
      const third = await p.files.pick('Rent.md', kind);
      const seen: unknown[] = [];
      const stop = p.onLockSignal(() => seen.push('lock'));
      p.push.onOpenSheet((id: string) => seen.push(id));
      p.push.onToken((registration: unknown) => seen.push(registration));
      window.__platform!.fire.lockSignal();
      stop();
      window.__platform!.fire.lockSignal();
      window.__platform!.fire.openSheet('s1');
      window.__platform!.fire.pushToken('t0k', 'production');
      return { first, second, third, seen };
    });
    expect(answers).toEqual({
      first: '/tmp/Rent.md',
      second: { rejected: 'the dialog failed' },
      third: null,
      seen: ['lock', 's1', { service: 'apns', token: 't0k', apnsTopic: 'com.yuxo.vorlin', apnsEnv: 'production' }],
    });
    expect((await rig.platformLog(page, 'files.pick')).map((c) => c.args[0])).toEqual([
      'Rent.md',
      'Rent.md',
      'Rent.md',
    ]);
  });

  it('printed() signals "pdf-ready" with the window label; pinHash is the real PBKDF2', async () => {
    const result = await page.evaluate(async () => {
      const p = (window as any).__modules.holder.platform();
      const heard = new Promise((resolve) => {
        const channel = new BroadcastChannel('pdf-ready');
        channel.onmessage = (event) => resolve(event.data);
      });
      await p.printed();
      return { heard: await heard, hash: await p.pinHash('1234', '00ff10') };
    });
    expect(result.heard).toEqual({ label: 'main' });
    expect(result.hash).toBe(pbkdf2Sync('1234', Buffer.from('00ff10', 'hex'), 600_000, 32, 'sha256').toString('hex'));
  });
});

describe('the rig', () => {
  it('proxies live sockets: the token of the subprotocol goes on as the bearer header, and the proxy answers it', async () => {
    await fetch(`${rig.server.apiBase}/sheets`, {
      method: 'POST',
      headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
      body: JSON.stringify({ id: 'rigsheet' }),
    });
    const opened = await page.evaluate(
      (t) =>
        new Promise((resolve) => {
          const socket = new WebSocket(`${location.origin.replace(/^http/, 'ws')}/api/sheets/rigsheet/live`, [
            `bearer.${t}`,
          ]);
          socket.onmessage = (event) => {
            if (typeof event.data !== 'string') return;
            resolve({ protocol: socket.protocol, first: JSON.parse(event.data) });
            socket.close();
          };
          socket.onerror = () => resolve('failed');
        }),
      token,
    );
    expect(opened).toEqual({ protocol: `bearer.${token}`, first: { t: 'hello', role: 'owner' } });

    const refused = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const socket = new WebSocket(`${location.origin.replace(/^http/, 'ws')}/api/sheets/rigsheet/live`, [
            'bearer.nope',
          ]);
          socket.onopen = () => resolve('opened');
          socket.onclose = (event) => resolve(`closed ${event.code}`);
        }),
    );
    expect(refused).toBe('closed 1006');
  });

  it.each([
    ['google', 'zoe@example.org'],
    ['apple', 'ann@example.org'],
  ])("signs in with %s through the rig's sheet over the test identity provider", async (provider, email) => {
    await rig.modules(page, { social: '/account/signin/social.ts' });
    const signIn = (which: string) =>
      page.evaluate(async (p) => {
        try {
          const result = await (window as any).__modules.social.socialSignIn(p);
          return { email: result.user.email, token: typeof result.token };
        } catch (error) {
          return { failed: String((error as Error)?.name ?? error) };
        }
      }, which);
    expect(await signIn(provider)).toEqual({ email, token: 'string' });
    rig.signInSheet(page, { close: true });
    expect(await signIn(provider)).toEqual({ failed: 'SignInCancelled' });
    expect((await rig.platformLog(page, 'authSession')).at(-1)?.args[1]).toBeTypeOf('string');
  });

  it('serves the test identity provider under /idp at the page origin', async () => {
    const path = new URL(rig.idp.jwksUrl).pathname;
    expect(path.startsWith('/idp/')).toBe(true);
    const keys = await page.evaluate(async (at) => (await (await fetch(at)).json()).keys.length, path);
    expect(keys).toBeGreaterThan(0);
    expect(rig.pageErrors(page)).toEqual([]);
  });
});
