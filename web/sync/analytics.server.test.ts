import {
  control,
  fireWindow,
  installTestPlatform,
  setVisibility,
  startTestServer,
  until,
  type Control,
  type RunningServer,
} from './testing/harness.ts';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  __test as analytics,
  analyticsSessionGap,
  clearOutbox,
  flushOutbox,
  onVisibilityChange,
  outboxKey,
  readOutbox,
  startAnalytics,
  track,
  trackActivated,
  writeOutbox,
  type AnalyticsEvent,
} from './analytics.ts';
import { setToken } from './client.ts';

let server: RunningServer;
let ctl: Control;

beforeAll(async () => {
  server = await startTestServer();
  ctl = control(server);
  installTestPlatform(server.apiBase);
});
afterAll(async () => {
  await server.close();
});
afterEach(() => {
  vi.restoreAllMocks();
});
beforeEach(async () => {
  await ctl.reset();
  localStorage.clear();
  setToken(null);
  analytics.reset();
  setVisibility('visible');
});

function stored(count: number, from = 0): AnalyticsEvent[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `e${from + i}`,
    name: 'opened',
    ts: 1_700_000_000_000 + from + i,
    sessionId: 's',
    context: {},
    props: {},
  }));
}

const batches = async () =>
  (await ctl.requests('/i')).map((r) => (r.body as { events: AnalyticsEvent[] }).events.map((e) => e.id));

describe('flush', () => {
  it('sends 250 events as 100, 100 and 50 in the stored order and empties the outbox', async () => {
    writeOutbox(stored(250));
    await flushOutbox();
    const sent = await batches();
    expect(sent.map((b) => b.length)).toEqual([100, 100, 50]);
    expect(sent.flat()).toEqual(stored(250).map((e) => e.id));
    expect(readOutbox()).toEqual([]);
    const [first] = await ctl.requests('/i');
    expect(Object.keys(first!.body as object)).toEqual(['events', 'sentAt']);
    expect(first!.headers['x-yuxo-device']).toBeTruthy();
  });

  it.each([
    ['503', { status: 503, text: '' }],
    ['429', { status: 429, json: { code: 'rate_limited' } }],
    ['a dropped connection', { drop: true }],
    ['a body that is not JSON', { status: 200, text: '<html/>' }],
  ])('%s keeps every event', async (_name, fault) => {
    writeOutbox(stored(150));
    await ctl.fault({ path: '/i', times: 1, ...fault });
    await flushOutbox();
    expect(await batches()).toHaveLength(1);
    expect(readOutbox().map((e) => e.id)).toEqual(stored(150).map((e) => e.id));
  });

  it('a 400 drops that batch and goes on with the next', async () => {
    writeOutbox(stored(150));
    await ctl.fault({ path: '/i', status: 400, json: { code: 'invalid_events' }, times: 1 });
    await flushOutbox();
    expect((await batches()).map((b) => b.length)).toEqual([100, 50]);
    expect(readOutbox()).toEqual([]);
  });

  it('does not send a batch again when the outbox cannot be written back', async () => {
    writeOutbox(stored(150));
    vi.spyOn(Object.getPrototypeOf(localStorage) as Storage, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });
    await flushOutbox();
    expect((await batches()).map((b) => b.length)).toEqual([100, 50]);
  });

  it('runs one flush at a time, and events added meanwhile go with its later batches', async () => {
    writeOutbox(stored(100));
    await ctl.fault({ path: '/i', delayMs: 150, times: 1 });
    const first = flushOutbox();
    const second = flushOutbox();
    await until(async () => (await ctl.requests('/i')).length === 1);
    writeOutbox([...readOutbox(), ...stored(3, 100)]);
    await Promise.all([first, second]);
    expect((await batches()).map((b) => b.length)).toEqual([100, 3]);
    expect(readOutbox()).toEqual([]);
  });
});

describe('recording', () => {
  it('track stores the event and flushes it; the 501st drops the oldest', async () => {
    writeOutbox(stored(500));
    await ctl.fault({ path: '/i', status: 503, text: '' });
    track('signed_up');
    const list = readOutbox();
    expect(list).toHaveLength(500);
    expect(list[0]!.id).toBe('e1');
    expect(list[499]).toMatchObject({ name: 'signed_up', sessionId: analytics.sessionId(), context: {}, props: {} });
    await until(async () => (await ctl.requests('/i')).length === 1);
  });

  it('an unreadable outbox counts as empty; clearOutbox empties it', async () => {
    localStorage.setItem(outboxKey, '{not json');
    expect(readOutbox()).toEqual([]);
    writeOutbox(stored(2));
    clearOutbox();
    expect(localStorage.getItem(outboxKey)).toBeNull();
  });

  it('trackActivated records once per user and device', async () => {
    await ctl.fault({ path: '/i', status: 503, text: '' });
    trackActivated('u1');
    trackActivated('u1');
    trackActivated('u2');
    expect(readOutbox().map((e) => e.name)).toEqual(['activated', 'activated']);
    expect(localStorage.getItem('vorlin.activated.u1')).toBe('1');
  });

  it('startAnalytics records opened and session_started; the online event flushes what waited', async () => {
    await ctl.fault({ path: '/i', status: 503, text: '', times: 2 });
    startAnalytics();
    await until(async () => (await ctl.requests('/i')).length >= 1);
    await new Promise((r) => setTimeout(r, 50));
    expect(readOutbox().map((e) => e.name)).toEqual(['opened', 'session_started']);
    await ctl.clearFaults();
    fireWindow('online');
    await until(() => readOutbox().length === 0);
    expect((await batches()).at(-1)).toHaveLength(2);
  });

  it('a new session starts after 30 minutes hidden, not 29', async () => {
    await ctl.fault({ path: '/i', status: 503, text: '' });
    const start = analytics.sessionId();
    setVisibility('hidden', true);
    onVisibilityChange(0);
    setVisibility('visible', true);
    onVisibilityChange(analyticsSessionGap - 60_000);
    expect(analytics.sessionId()).toBe(start);
    expect(readOutbox()).toEqual([]);

    setVisibility('hidden', true);
    onVisibilityChange(1_000);
    setVisibility('visible', true);
    onVisibilityChange(1_000 + analyticsSessionGap);
    expect(analytics.sessionId()).not.toBe(start);
    expect(readOutbox().map((e) => [e.name, e.sessionId])).toEqual([['session_started', analytics.sessionId()]]);
  });
});
