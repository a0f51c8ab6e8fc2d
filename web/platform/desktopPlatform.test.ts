import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { __test } from './bridge.ts';
import { desktop, desktopPlatform } from './desktopPlatform.ts';
import { appVersion, applicationId, productApiBase, serverApiBase } from './settings.ts';
import { fakeShell, removeFakeShell } from './testing/fakeShell.ts';
import type { Platform } from './types.ts';
import type { SyncPlatform } from '../sync/platform-contract.ts';
import configuration from '../../app-config/vorlin.conf.json';

// The sync folder relies on a part of the Platform: the desktop one must be usable as that.
const asSync = (p: Platform): SyncPlatform => p;

const settle = async (run: () => Promise<unknown>) => {
  await run();
  await new Promise((r) => setTimeout(r, 0));
};

beforeEach(() => __test.reset());
afterEach(() => removeFakeShell());

describe('desktop Platform', () => {
  it('has the Linux literals and the build settings', () => {
    fakeShell({}, { label: 'main' });
    const p = desktopPlatform();
    expect(asSync(p).name).toBe('linux');
    expect({ deviceWord: p.deviceWord, unlockName: p.unlockName, glass: p.glass, browser: p.browser }).toEqual({
      deviceWord: 'computer',
      unlockName: 'your fingerprint',
      glass: false,
      browser: null,
    });
    expect(p.routes).toBe('hash');
    expect(p.appVersion).toBe(configuration.version);
    expect(appVersion).toBe('0.1.14');
    expect(applicationId).toBe(configuration.identifier);
    // Unit tests build without a server setting: the product server.
    expect(p.apiBase).toBe(serverApiBase);
    expect(serverApiBase).toBe(productApiBase);
    expect(productApiBase).toBe('https://vorlin.yuxo.com/api');
    expect(desktop.name).toBe('linux');
  });

  it.each([
    ['main', true],
    ['sheet-x', false],
    ['pdf-lx3k9b', false],
  ])('in the window %s mainWindow is %s', (label, main) => {
    fakeShell({}, { label });
    expect(desktopPlatform().mainWindow).toBe(main);
  });

  // Each member, how it is called, and what reaches the shell.
  const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47]);
  const rows: Array<[string, (p: Platform) => Promise<unknown>, string, string, unknown]> = [
    ['deviceName', (p) => p.deviceName(), 'command', 'device_name', {}],
    ['token.read', (p) => p.token.read(), 'command', 'token_get', {}],
    ['token.save', (p) => p.token.save('t0k'), 'command', 'token_set', { token: 't0k' }],
    ['token.clear', (p) => p.token.clear(), 'command', 'token_clear', {}],
    ['unlock', (p) => p.unlock('Unlock Rent'), 'command', 'touch_id', { reason: 'Unlock Rent' }],
    ['canUnlock', (p) => p.canUnlock(), 'command', 'touch_id_available', {}],
    ['pinCopy.read', (p) => p.pinCopy.read(), 'command', 'pin_copy_get', {}],
    ['pinCopy.save', (p) => p.pinCopy.save('{}'), 'command', 'pin_copy_set', { value: '{}' }],
    ['pinCopy.clear', (p) => p.pinCopy.clear(), 'command', 'pin_copy_clear', {}],
    ['push.register', (p) => p.push.register(), 'command', 'push_register', {}],
    ['push.permission', (p) => p.push.permission(), 'command', 'push_permission', {}],
    ['push.openSettings', (p) => p.push.openSettings(), 'command', 'open_notification_settings', {}],
    [
      'authSession',
      (p) => p.authSession('https://appleid.apple.com/auth', 'vorlin'),
      'command',
      'auth_session',
      { url: 'https://appleid.apple.com/auth', scheme: 'vorlin' },
    ],
    [
      'openExternal',
      (p) => p.openExternal('https://yuxo.com/privacy'),
      'operation',
      'opener:open-url',
      {
        url: 'https://yuxo.com/privacy',
      },
    ],
    ['setWindowTheme dark', (p) => p.setWindowTheme('dark'), 'operation', 'window:set-theme', { theme: 'dark' }],
    ['setWindowTheme light', (p) => p.setWindowTheme('light'), 'operation', 'window:set-theme', { theme: 'light' }],
    ['setWindowTheme system', (p) => p.setWindowTheme('system'), 'operation', 'window:set-theme', { theme: null }],
    ['copyText', (p) => p.copyText('149.70 EUR'), 'operation', 'clipboard:write-text', { text: '149.70 EUR' }],
    ['copyImage bytes', (p) => p.copyImage(png), 'operation', 'clipboard:write-image', { png: 'iVBORw==' }],
    ['copyImage blob', (p) => p.copyImage(new Blob([png])), 'operation', 'clipboard:write-image', { png: 'iVBORw==' }],
    [
      'files.pick',
      (p) => p.files.pick('Rent.md', { name: 'Markdown', extension: 'md' }),
      'operation',
      'dialog:save',
      { defaultPath: 'Rent.md', filters: [{ name: 'Markdown', extensions: ['md'] }] },
    ],
    [
      'files.write text',
      (p) => p.files.write('/home/ada/Rent.md', '# Rent\n'),
      'operation',
      'fs:write-text-file',
      {
        path: '/home/ada/Rent.md',
        contents: '# Rent\n',
      },
    ],
    [
      'files.write bytes',
      (p) => p.files.write('/home/ada/Rent.png', png),
      'operation',
      'fs:write-file',
      {
        path: '/home/ada/Rent.png',
        data: 'iVBORw==',
      },
    ],
    [
      'files.open',
      (p) => p.files.open('/home/ada/Rent.pdf'),
      'operation',
      'opener:open-path',
      {
        path: '/home/ada/Rent.pdf',
      },
    ],
    ['printed', (p) => p.printed(), 'operation', 'event:emit', { event: 'pdf-ready', payload: { label: 'sheet-abc' } }],
  ];
  it.each(rows)('%s', async (_name, run, kind, name, args) => {
    const { calls } = fakeShell({});
    await settle(() => run(desktopPlatform()));
    expect(calls).toEqual([{ kind, name, args }]);
  });

  it('opens a sheet window 1240 × 820, at least 848 × 520, at the sheet route', async () => {
    const { calls } = fakeShell({});
    const before = Date.now();
    await settle(() => desktopPlatform().openSheetWindow('AbCdEfGhIj12'));
    expect(calls).toHaveLength(1);
    const { name, args } = calls[0]!;
    expect(name).toBe('webview:create-window');
    expect(args).toMatchObject({
      url: 'index.html#/sheets/AbCdEfGhIj12',
      title: 'Vorlin',
      width: 1240,
      height: 820,
      minWidth: 848,
      minHeight: 520,
    });
    const stamp = parseInt(String(args.label).replace(/^sheet-/, ''), 36);
    expect(args.label).toMatch(/^sheet-[0-9a-z]+$/);
    expect(stamp).toBeGreaterThanOrEqual(before);
    expect(stamp).toBeLessThanOrEqual(Date.now());
  });

  it('passes a command failure on as the plain string, unchanged', async () => {
    const text = 'command token_get not found';
    fakeShell({
      token_get: { ok: false, error: text },
      'clipboard:write-text': { ok: false, error: 'no display' },
      'dialog:save': { ok: false, error: 'no window labelled "x"' },
    });
    const p = desktopPlatform();
    await expect(p.token.read()).rejects.toBe(text);
    await expect(p.copyText('x')).rejects.toBe('no display');
    await expect(p.files.pick('a.md', { name: 'Markdown', extension: 'md' })).rejects.toBe('no window labelled "x"');
  });

  it('ignores a refused opener, and a failed sheet window is not reported', async () => {
    fakeShell({
      'opener:open-url': { ok: false, error: '"file:///etc/passwd" is not allowed' },
      'opener:open-path': { ok: false, error: 'refused' },
      'webview:create-window': { ok: false, error: 'a window labelled "sheet-1" already exists' },
    });
    const p = desktopPlatform();
    await expect(p.openExternal('file:///etc/passwd')).resolves.toBeUndefined();
    await expect(p.files.open('/etc/x.pdf')).resolves.toBeUndefined();
    await expect(p.openSheetWindow('s')).resolves.toBeUndefined();
  });

  it('answers null when the save dialog is cancelled', async () => {
    fakeShell({ 'dialog:save': { ok: true, value: null } });
    await expect(desktopPlatform().files.pick('a.md', { name: 'Markdown', extension: 'md' })).resolves.toBeNull();
  });

  it('hashes the PIN with PBKDF2-SHA-256', async () => {
    fakeShell({});
    await expect(desktopPlatform().pinHash('1234', '00112233445566778899aabbccddeeff')).resolves.toBe(
      '91d8c5ee08baa388beb6a7a3dc28f7954545651efef819d00cfe5fea3e8c217c',
    );
  });

  it('hands the host events to their listeners, which can stop before they are in place', async () => {
    const { handle, calls } = fakeShell({});
    const p = desktopPlatform();
    const got: unknown[] = [];
    const stops = [
      p.onLockSignal((...a) => got.push(['lock', ...a])),
      p.push.onToken((r) => got.push(['token', r])),
      p.push.onOpenSheet((id) => got.push(['open', id])),
    ];
    await new Promise((r) => setTimeout(r, 0));
    expect(calls.map((c) => c.args.event)).toEqual(['lock-sheets', 'push-token', 'open-sheet']);
    handle.deliver('lock-sheets', null);
    handle.deliver('push-token', { token: 'abc', env: 'production' });
    handle.deliver('open-sheet', { sheetId: 'AbCdEfGhIj12' });
    for (const stop of stops) stop();
    handle.deliver('lock-sheets', null);
    expect(got).toEqual([
      ['lock'],
      ['token', { service: 'apns', token: 'abc', apnsTopic: applicationId, apnsEnv: 'production' }],
      ['open', 'AbCdEfGhIj12'],
    ]);

    handle.holdListen = true;
    const early: unknown[] = [];
    p.onLockSignal(() => early.push('lock'))();
    handle.release();
    await new Promise((r) => setTimeout(r, 0));
    handle.deliver('lock-sheets', null);
    expect(early).toEqual([]);
  });

  describe('updates', () => {
    it('exist only where the shell says this copy updates itself', () => {
      fakeShell({}, { label: 'main' });
      expect('updates' in desktopPlatform()).toBe(false);
      fakeShell({}, { label: 'main', features: { updates: true } });
      expect(desktopPlatform().updates).toBeDefined();
    });

    it('check: none answers null; a found update is downloaded and installed, then its version', async () => {
      const { calls } = fakeShell({ 'updater:check': { ok: true, value: null } }, { features: { updates: true } });
      await expect(desktopPlatform().updates!.check()).resolves.toBeNull();
      expect(calls.map((c) => c.name)).toEqual(['updater:check']);

      const found = fakeShell(
        { 'updater:check': { ok: true, value: { id: '7', version: '0.1.15', date: '', body: '' } } },
        { features: { updates: true } },
      );
      await expect(desktopPlatform().updates!.check()).resolves.toBe('0.1.15');
      expect(found.calls.map((c) => [c.name, c.args])).toEqual([
        ['updater:check', {}],
        ['updater:download-and-install', { id: '7' }],
      ]);
    });

    it('a failed install fails the check with its text; relaunch restarts', async () => {
      const { calls } = fakeShell(
        {
          'updater:check': { ok: true, value: { id: '1', version: '0.2.0' } },
          'updater:download-and-install': { ok: false, error: 'the update package is not signed with the app’s key' },
        },
        { features: { updates: true } },
      );
      const updates = desktopPlatform().updates!;
      await expect(updates.check()).rejects.toBe('the update package is not signed with the app’s key');
      await updates.relaunch();
      expect(calls.at(-1)).toEqual({ kind: 'operation', name: 'process:restart', args: {} });
    });
  });
});
