import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { __test } from './bridge.ts';
import { __test as linksTest, incomingLinksEvent, launchLinkKey, watchLinks } from './links.ts';

type Sink = (event: string, payload: unknown) => void;

// The shell as the page sees it, answering the launch-link request from `launch`.
function install(launch: { ok: true; value: unknown } | { ok: false; error: string }) {
  const sinks = new Set<Sink>();
  const store = new Map<string, string>();
  const g = globalThis as Record<string, unknown>;
  g.sessionStorage = {
    getItem: (k: string) => store.get(k) ?? null,
    setItem: (k: string, v: string) => void store.set(k, v),
  };
  g.window = {
    __VORLIN_SHELL__: {
      label: 'main',
      async post(_kind: string, name: string) {
        if (name !== 'deep-link:get-current') return null;
        if (launch.ok) return launch.value;
        throw launch.error;
      },
      onEvent(sink: Sink) {
        sinks.add(sink);
        return () => sinks.delete(sink);
      },
    },
  };
  return { store, deliver: (event: string, payload: unknown) => sinks.forEach((s) => s(event, payload)) };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('watchLinks', () => {
  beforeEach(() => {
    __test.reset();
    linksTest.reset();
  });
  afterEach(() => {
    const g = globalThis as Record<string, unknown>;
    delete g.window;
    delete g.sessionStorage;
  });

  const rows: Array<{ name: string; launch: unknown; stored?: string; calls: string[][]; key: string | null }> = [
    {
      name: 'one launch link',
      launch: ['vorlin://s/abcdefghij'],
      calls: [['vorlin://s/abcdefghij']],
      key: 'vorlin://s/abcdefghij',
    },
    {
      name: 'two links in one call, joined by a blank',
      launch: ['vorlin://a', 'vorlin://b'],
      calls: [['vorlin://a', 'vorlin://b']],
      key: 'vorlin://a vorlin://b',
    },
    {
      name: 'reload: the same links were handed in this session',
      launch: ['vorlin://a'],
      stored: 'vorlin://a',
      calls: [],
      key: 'vorlin://a',
    },
    {
      name: "other links than the session's",
      launch: ['vorlin://b'],
      stored: 'vorlin://a',
      calls: [['vorlin://b']],
      key: 'vorlin://b',
    },
    { name: 'no links', launch: [], calls: [], key: null },
    { name: 'only an empty link', launch: [''], calls: [], key: null },
  ];
  for (const row of rows) {
    it(`launch links: ${row.name}`, async () => {
      const shell = install({ ok: true, value: row.launch });
      if (row.stored !== undefined) shell.store.set(launchLinkKey, row.stored);
      const calls: string[][] = [];
      watchLinks((l) => calls.push(l));
      await settle();
      expect(calls).toEqual(row.calls);
      expect(shell.store.get(launchLinkKey) ?? null).toBe(row.key);
    });
  }

  it('a failed launch-link request counts as none, later links still come', async () => {
    const shell = install({ ok: false, error: 'refused' });
    const calls: string[][] = [];
    watchLinks((l) => calls.push(l));
    await settle();
    shell.deliver(incomingLinksEvent, ['vorlin://later']);
    expect(calls).toEqual([['vorlin://later']]);
  });

  it('hands every later list as it comes, until stopped', async () => {
    const shell = install({ ok: true, value: ['vorlin://first'] });
    const calls: string[][] = [];
    const stop = watchLinks((l) => calls.push(l));
    await settle();
    shell.deliver(incomingLinksEvent, ['vorlin://x', 'https://vorlin.yuxo.com/s/abcdefghij']);
    shell.deliver('lock-sheets', null);
    stop();
    shell.deliver(incomingLinksEvent, ['vorlin://y']);
    expect(calls).toEqual([['vorlin://first'], ['vorlin://x', 'https://vorlin.yuxo.com/s/abcdefghij']]);
  });

  it('a watcher that starts late hears what the page had, in order, then what comes', async () => {
    const shell = install({ ok: true, value: ['vorlin://first'] });
    const early: string[][] = [];
    watchLinks((l) => early.push(l));
    await settle();
    shell.deliver(incomingLinksEvent, ['vorlin://x']);
    const late: string[][] = [];
    const stop = watchLinks((l) => late.push(l));
    expect(late).toEqual([['vorlin://first'], ['vorlin://x']]);
    shell.deliver(incomingLinksEvent, ['vorlin://y']);
    stop();
    shell.deliver(incomingLinksEvent, ['vorlin://z']);
    expect(late).toEqual([['vorlin://first'], ['vorlin://x'], ['vorlin://y']]);
    expect(early).toEqual([['vorlin://first'], ['vorlin://x'], ['vorlin://y'], ['vorlin://z']]);
    // The launch links were asked for once.
    expect(shell.store.get(launchLinkKey)).toBe('vorlin://first');
  });
});
