import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { __test, emit, invoke, listen, notInShellText, subscribe, windowLabel } from './bridge.ts';
import { authSession, pinCopy, savePdf, token, unlock } from './commands.ts';
import { __test as holderTest, platform, platformMissingText, setPlatform } from './holder.ts';
import { fakeShell } from './testing/fakeShell.ts';

describe('bridge', () => {
  beforeEach(() => __test.reset());
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it('passes command answers and plain-string failures through unchanged', async () => {
    const { calls } = fakeShell({
      device_name: { ok: true, value: 'Desk' },
      token_Get: { ok: false, error: 'command token_Get not found' },
    });
    await expect(invoke('device_name')).resolves.toBe('Desk');
    await expect(invoke('token_Get')).rejects.toBe('command token_Get not found');
    expect(calls[0]).toEqual({ kind: 'command', name: 'device_name', args: {} });
    expect(windowLabel()).toBe('sheet-abc');
  });

  it('fails outside the shell with a plain string', async () => {
    await expect(invoke('device_name')).rejects.toBe(notInShellText);
  });

  it('delivers only the events listened to, until unlistened', async () => {
    const { handle, calls } = fakeShell({});
    const got: unknown[] = [];
    const stop = await listen('lock-sheets', (p) => got.push(p));
    handle.deliver('lock-sheets', null);
    handle.deliver('open-sheet', { sheetId: 'x' });
    stop();
    handle.deliver('lock-sheets', null);
    expect(got).toEqual([null]);
    expect(calls.map((c) => c.name)).toEqual(['event:listen', 'event:unlisten']);
    await emit('pdf-ready', { label: 'pdf-1' });
    expect(calls.at(-1)).toEqual({
      kind: 'operation',
      name: 'event:emit',
      args: { event: 'pdf-ready', payload: { label: 'pdf-1' } },
    });
  });

  it('an event the shell sends while accepting the subscription is not missed', async () => {
    const { handle } = fakeShell({});
    handle.holdListen = true;
    const got: unknown[] = [];
    const pending = listen('deep-link:opened', (p) => got.push(p));
    await new Promise((r) => setTimeout(r, 0));
    handle.deliver('deep-link:opened', ['vorlin://held']);
    handle.release();
    const stop = await pending;
    handle.deliver('deep-link:opened', ['vorlin://later']);
    stop();
    expect(got).toEqual([['vorlin://held'], ['vorlin://later']]);
  });

  it('an unsubscribe called before the subscription completes takes effect when it does', async () => {
    const { handle } = fakeShell({});
    handle.holdListen = true;
    const got: unknown[] = [];
    const stop = subscribe('lock-sheets', (p) => got.push(p));
    stop();
    handle.release();
    await new Promise((r) => setTimeout(r, 0));
    handle.deliver('lock-sheets', null);
    expect(got).toEqual([]);
  });
});

describe('native commands', () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it('send their arguments by name', async () => {
    const { calls } = fakeShell({ token_get: { ok: true, value: null } });
    await expect(token.read()).resolves.toBeNull();
    await token.save('t0k');
    await pinCopy.save('copy');
    await unlock('Unlock the sheet');
    await authSession('https://accounts.example/auth', 'vorlin');
    await savePdf('pdf-1', '/home/ada/a.pdf');
    expect(calls.map((c) => [c.name, c.args])).toEqual([
      ['token_get', {}],
      ['token_set', { token: 't0k' }],
      ['pin_copy_set', { value: 'copy' }],
      ['touch_id', { reason: 'Unlock the sheet' }],
      ['auth_session', { url: 'https://accounts.example/auth', scheme: 'vorlin' }],
      ['save_pdf', { label: 'pdf-1', path: '/home/ada/a.pdf' }],
    ]);
  });
});

describe('platform holder', () => {
  beforeEach(() => holderTest.clear());

  it('fails before startApp stored the object, then gives it', () => {
    expect(() => platform()).toThrow(new Error(platformMissingText));
    expect(platformMissingText).toBe("startApp hasn't been given the shell's Platform yet");
    const p = { name: 'linux' };
    setPlatform(p);
    expect(platform()).toBe(p);
  });
});
