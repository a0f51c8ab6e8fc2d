import {
  control,
  installTestPlatform,
  setVisibility,
  startTestServer,
  unreachableBase,
  until,
  type Control,
  type RunningServer,
  type TestPlatform,
} from './testing/harness.ts';
import { onlineManager, QueryObserver, type QueryObserverOptions } from '@tanstack/query-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { ApiError } from './apiError.ts';
import { queryClient, queryKeys, queryOptions, setUnauthorizedHandler, tagName } from './cache.ts';
import { lockMutation, pinMutation, preferencesMutation, runChange, sheetTagsMutation } from './changes.ts';
import { api, setToken } from './client.ts';
import { readKept, setPendingSheets, writeKept } from './kept.ts';
import { setSyncServices } from './services.ts';
import type { Me, Preferences, SheetListItem } from './types.ts';

let server: RunningServer;
let ctl: Control;
let p: TestPlatform;
let toasts: string[] = [];
let unauthorized = 0;
const stops: Array<() => void> = [];

const defaults: Preferences = {
  currency: 'CAD',
  units: 'metric',
  numberFormat: '1,234.56',
  appearance: 'system',
  accent: null,
  theme: null,
  notifySharedEdits: true,
  sheetsView: null,
  updatedAt: 0,
};

beforeAll(async () => {
  server = await startTestServer();
  ctl = control(server);
  p = installTestPlatform(server.apiBase);
  setSyncServices({ errorToast: (text) => toasts.push(text), defaultPreferences: () => defaults });
  setUnauthorizedHandler(() => unauthorized++);
});
afterAll(async () => {
  await server.close();
});
beforeEach(async () => {
  for (const stop of stops.splice(0)) stop();
  onlineManager.setOnline(true);
  p.apiBase = server.apiBase;
  await ctl.reset();
  queryClient.clear();
  localStorage.clear();
  setToken(null);
  toasts = [];
  unauthorized = 0;
});

/** A screen reading a key. */
function watch(options: QueryObserverOptions<any, any, any, any, any>) {
  const observer = new QueryObserver(queryClient, options);
  stops.push(observer.subscribe(() => {}));
  return observer;
}

async function signedInUser() {
  const made = await ctl.user('ann@example.com', 'Ann');
  setToken(made.token);
  return made;
}

describe('retry rules', () => {
  const cases: Array<[string, Record<string, unknown>, number]> = [
    ['404 is tried once', { status: 404, json: { code: 'not_found' } }, 1],
    ['429 is tried once', { status: 429, json: { code: 'rate_limited' }, retryAfter: '30' }, 1],
    ['500 is tried three times', { status: 500, text: '' }, 3],
    ['a body that is not JSON is tried three times', { status: 502, text: '<html/>', contentType: 'text/html' }, 3],
  ];
  it.each(cases)(
    '%s',
    async (_name, fault, tries) => {
      await signedInUser();
      await ctl.fault({ path: '/devices', ...fault });
      const observer = watch(queryOptions.devices());
      await until(() => observer.getCurrentResult().status === 'error', 8000);
      expect(await ctl.requests('/devices')).toHaveLength(tries);
      const error = observer.getCurrentResult().error;
      if (fault.status === 429) expect(error).toMatchObject({ status: 429, code: 'rate_limited', retryAfter: 30 });
      expect(unauthorized).toBe(0);
    },
    15_000,
  );

  it('a 401 on a fetch runs the unauthorized handler at once, once per key', async () => {
    setToken('not-a-session');
    const me = watch(queryOptions.me());
    const tags = watch(queryOptions.tags());
    await until(() => me.getCurrentResult().status === 'error' && tags.getCurrentResult().status === 'error');
    expect(unauthorized).toBe(2);
    expect(me.getCurrentResult().error).toBeInstanceOf(ApiError);
    expect(await ctl.requests('/me')).toHaveLength(1);
  });

  it('a 401 on a change shows its toast but signs nobody out', async () => {
    setToken('not-a-session');
    await expect(runChange(preferencesMutation, { currency: 'EUR' })).rejects.toMatchObject({ status: 401 });
    expect(unauthorized).toBe(0);
    expect(toasts).toEqual(['Something went wrong. Try again.']);
  });
});

describe('kept data', () => {
  const keptSheet = { id: 'kept-1', title: 'Kept' } as SheetListItem;

  it('shows kept sheets at once while offline and fetches when online again', async () => {
    const { token } = await signedInUser();
    await api.createSheet('server-1', 'From server');
    writeKept('sheets', [keptSheet]);
    onlineManager.setOnline(false);
    const observer = watch(queryOptions.sheets());
    expect(observer.getCurrentResult().data).toEqual([keptSheet]);
    expect(observer.getCurrentResult().fetchStatus).toBe('paused');
    expect((await ctl.requests('/sheets')).filter((r) => r.method === 'GET')).toHaveLength(0);
    setToken(token);
    onlineManager.setOnline(true);
    await until(() => observer.getCurrentResult().data?.[0]?.id === 'server-1');
    expect(JSON.parse(localStorage.getItem('vorlin.kept.sheets')!)[0].id).toBe('server-1');
  });

  it('shows kept data with the server unreachable, keeping it along with the error', async () => {
    writeKept('me', { user: { id: 'u1' } });
    p.apiBase = unreachableBase;
    const observer = watch({ ...queryOptions.me(), retry: false });
    expect(observer.getCurrentResult().data).toEqual({ user: { id: 'u1' } });
    await until(() => observer.getCurrentResult().status === 'error');
    expect(observer.getCurrentResult().data).toEqual({ user: { id: 'u1' } });
    expect(observer.getCurrentResult().error).toMatchObject({ status: 0, code: 'network' });
  });

  it('counts broken kept JSON as absent', async () => {
    localStorage.setItem('vorlin.kept.me', '{broken');
    const observer = new QueryObserver(queryClient, queryOptions.me(false));
    expect(observer.getCurrentResult().data).toBeUndefined();
  });

  it('meQuery switched off still shows the kept record without fetching', async () => {
    writeKept('me', { user: { id: 'u1' } });
    const observer = watch(queryOptions.me(false));
    expect(observer.getCurrentResult().data).toEqual({ user: { id: 'u1' } });
    await new Promise((r) => setTimeout(r, 50));
    expect(await ctl.requests('/me')).toHaveLength(0);
  });

  it('lists pending sheets the server lacks first, and one the server has in its place', async () => {
    const { user } = await signedInUser();
    await api.createSheet('both', 'Both');
    await queryClient.fetchQuery({ ...queryOptions.me() });
    setPendingSheets([
      { id: 'only-here', title: 'Only here' } as SheetListItem,
      { id: 'both', title: 'Both (pending copy)' } as SheetListItem,
    ]);
    const list = await queryClient.fetchQuery(queryOptions.sheets());
    expect(list.map((s) => [s.id, s.title])).toEqual([
      ['only-here', 'Only here'],
      ['both', 'Both'],
    ]);
    expect(user.id).toBeTruthy();
  });

  it('sorts tags by position, equal positions in the server order, and keeps them sorted', async () => {
    const tags = [
      { id: 'a', name: 'two', position: 2 },
      { id: 'b', name: 'one', position: 1 },
      { id: 'c', name: 'also one', position: 1 },
    ];
    await ctl.fault({ method: 'GET', path: '/tags', status: 200, json: tags });
    const got = await queryClient.fetchQuery(queryOptions.tags());
    expect(got.map((t) => t.id)).toEqual(['b', 'c', 'a']);
    expect(JSON.parse(localStorage.getItem('vorlin.kept.tags')!).map((t: { id: string }) => t.id)).toEqual([
      'b',
      'c',
      'a',
    ]);
    expect(tagName(got, 'c')).toBe('also one');
    expect(tagName(got, 'zz')).toBeUndefined();
    expect(tagName(undefined, 'a')).toBeUndefined();
  });

  it('does not fetch the rates again within the hour unless asked', async () => {
    await queryClient.fetchQuery(queryOptions.rates());
    watch(queryOptions.rates());
    await new Promise((r) => setTimeout(r, 50));
    expect(await ctl.requests('/rates')).toHaveLength(1);
    await queryClient.refetchQueries({ queryKey: queryKeys.rates });
    expect(await ctl.requests('/rates')).toHaveLength(2);
  });
});

describe('changes shown at once', () => {
  async function seededList() {
    await signedInUser();
    await api.createSheet('s1', 'One');
    await api.createSheet('s2', 'Two');
    return queryClient.fetchQuery(queryOptions.sheets());
  }
  const item = (id: string) => queryClient.getQueryData<SheetListItem[]>(queryKeys.sheets)!.find((s) => s.id === id)!;

  const cases = [
    ['pin', pinMutation, true, (s: SheetListItem) => typeof s.pinnedAt === 'number'],
    ['lock', lockMutation, true, (s: SheetListItem) => s.locked === true],
    ['tags', sheetTagsMutation, ['t1'], (s: SheetListItem) => s.tagIds.length === 1],
  ] as const;

  it.each(cases)('%s shows at once and rolls back with exactly one toast', async (_name, change, value, changed) => {
    const before = await seededList();
    await ctl.fault({ path: '/sheets/s1*', status: 403, json: { code: 'forbidden' }, delayMs: 150 });
    const running = runChange(change as never, { id: 's1', value } as never);
    await until(() => changed(item('s1')));
    expect(changed(item('s2'))).toBe(false);
    await expect(running).rejects.toMatchObject({ status: 403 });
    expect(queryClient.getQueryData(queryKeys.sheets)).toEqual(before);
    expect(readKept('sheets')).toEqual(before);
    expect(toasts).toEqual(['Something went wrong. Try again.']);
  });

  it.each(cases)(
    '%s the server took is in the kept list too, for that sheet alone',
    async (name, change, value, changed) => {
      const before = await seededList();
      const sent = name === 'tags' ? [(await api.createTag('Home')).id] : value;
      await runChange(change as never, { id: 's1', value: sent } as never);
      const kept = readKept<SheetListItem[]>('sheets')!;
      expect(changed(kept.find((s) => s.id === 's1')!)).toBe(true);
      expect(kept.find((s) => s.id === 's2')).toEqual(before.find((s) => s.id === 's2'));
    },
  );

  it('a change taken after the kept data was cleared (signing out) keeps nothing', async () => {
    await seededList();
    await ctl.fault({ path: '/sheets/s1*', delayMs: 150, times: 1 });
    const running = runChange(lockMutation, { id: 's1', value: true });
    await until(() => item('s1').locked);
    localStorage.clear();
    await running;
    expect(localStorage.getItem('vorlin.kept.sheets')).toBeNull();
  });

  it('a pin the server accepts stays in the list and on the server', async () => {
    await seededList();
    const start = Date.now();
    await runChange(pinMutation, { id: 's1', value: true });
    expect(item('s1').pinnedAt).toBeGreaterThanOrEqual(start);
    expect((await api.sheets()).sheets.find((s) => s.id === 's1')!.pinnedAt).not.toBeNull();
    expect(toasts).toEqual([]);
  });

  it('a running fetch of the list cannot overwrite the change', async () => {
    await seededList();
    await ctl.fault({ method: 'GET', path: '/sheets', delayMs: 300, times: 1 });
    void queryClient.refetchQueries({ queryKey: queryKeys.sheets });
    await new Promise((r) => setTimeout(r, 50));
    await runChange(lockMutation, { id: 's1', value: true });
    await new Promise((r) => setTimeout(r, 400));
    expect(item('s1').locked).toBe(true);
  });

  it('a pin while offline shows at once, is sent once online, and a clear drops it', async () => {
    await seededList();
    onlineManager.setOnline(false);
    const pinned = runChange(pinMutation, { id: 's1', value: true });
    await until(() => item('s1').pinnedAt !== null);
    expect(await ctl.requests('/sheets/s1/me')).toHaveLength(0);
    onlineManager.setOnline(true);
    await pinned;
    expect(await ctl.requests('/sheets/s1/me')).toHaveLength(1);

    onlineManager.setOnline(false);
    void runChange(pinMutation, { id: 's2', value: true }).catch(() => {});
    await new Promise((r) => setTimeout(r, 20));
    queryClient.clear();
    onlineManager.setOnline(true);
    await new Promise((r) => setTimeout(r, 100));
    expect(await ctl.requests('/sheets/s2/me')).toHaveLength(0);
  });

  it('a preference change starts from the locale defaults and takes the server answer', async () => {
    await signedInUser();
    const me = await queryClient.fetchQuery(queryOptions.me());
    queryClient.setQueryData<Me>(queryKeys.me, { ...me, preference: null });
    await ctl.fault({ method: 'PATCH', path: '/me/preferences', delayMs: 150, times: 1 });
    const running = runChange(preferencesMutation, { currency: 'EUR' });
    await until(() => queryClient.getQueryData<Me>(queryKeys.me)?.preference != null);
    expect(queryClient.getQueryData<Me>(queryKeys.me)!.preference).toEqual({ ...defaults, currency: 'EUR' });
    const answer = await running;
    expect(queryClient.getQueryData<Me>(queryKeys.me)!.preference).toEqual(answer);
    expect(answer?.currency).toBe('EUR');
  });

  it('a refused preference change keeps the cached change and shows one toast', async () => {
    await signedInUser();
    const me = await queryClient.fetchQuery(queryOptions.me());
    queryClient.setQueryData<Me>(queryKeys.me, { ...me, preference: { ...defaults } });
    await ctl.fault({ method: 'PATCH', path: '/me/preferences', status: 503, text: '' });
    await expect(runChange(preferencesMutation, { theme: 'ocean' })).rejects.toMatchObject({ status: 503 });
    expect(queryClient.getQueryData<Me>(queryKeys.me)!.preference!.theme).toBe('ocean');
    expect(toasts).toEqual(['Something went wrong. Try again.']);
  });
});

describe('changes kept back while offline', () => {
  type Step = 'online' | 'offline' | 'visible' | 'hidden' | 'clear';
  const sent = async () => (await ctl.requests('/sheets/s1/me')).length;
  const take = (step: Step) => {
    if (step === 'online' || step === 'offline') onlineManager.setOnline(step === 'online');
    else if (step === 'clear') queryClient.clear();
    else setVisibility(step);
  };
  /** The count must hold for a while, not only at one instant. */
  async function expectSent(count: number) {
    await until(async () => (await sent()) >= count);
    await new Promise((r) => setTimeout(r, 80));
    expect(await sent()).toBe(count);
  }

  beforeEach(async () => {
    setVisibility('visible');
    await signedInUser();
    await api.createSheet('s1', 'One');
    await queryClient.fetchQuery(queryOptions.sheets());
    await ctl.clearRequests();
  });
  afterAll(() => setVisibility('visible'));

  // Each case starts in the state given, pins s1, then takes its steps; after each step the
  // number of pin requests the server has seen is checked.
  const cases: Array<[string, { online: boolean; visible: boolean }, Array<[Step, number]>]> = [
    [
      'offline and hidden: the network alone sends nothing, the window showing sends it once',
      { online: false, visible: false },
      [
        ['online', 0],
        ['visible', 1],
        ['hidden', 1],
        ['offline', 1],
        ['online', 1],
        ['visible', 1],
      ],
    ],
    [
      'offline and hidden: showing the window while still offline waits for the network',
      { online: false, visible: false },
      [
        ['visible', 0],
        ['online', 1],
      ],
    ],
    [
      'offline and visible: sent once the network returns',
      { online: false, visible: true },
      [
        ['hidden', 0],
        ['visible', 0],
        ['online', 1],
      ],
    ],
    ['online and hidden: sent at once', { online: true, visible: false }, [['visible', 1]]],
    [
      'a clear while waiting drops the change',
      { online: false, visible: false },
      [
        ['online', 0],
        ['clear', 0],
        ['visible', 0],
      ],
    ],
  ];
  it.each(cases)('%s', async (_name, start, steps) => {
    onlineManager.setOnline(start.online);
    setVisibility(start.visible ? 'visible' : 'hidden');
    let settled = false;
    void runChange(pinMutation, { id: 's1', value: true }).then(
      () => (settled = true),
      () => (settled = true),
    );
    await until(
      () => queryClient.getQueryData<SheetListItem[]>(queryKeys.sheets)!.find((s) => s.id === 's1')!.pinnedAt !== null,
    );
    if (start.online) await expectSent(1);
    else await expectSent(0);
    for (const [step, count] of steps) {
      take(step);
      await expectSent(count);
    }
    const dropped = steps.some(([step]) => step === 'clear');
    if (!dropped) await until(() => settled);
    expect(settled).toBe(!dropped);
    expect(toasts).toEqual([]);
  });

  const failures: Array<[string, Record<string, unknown>]> = [
    ['a refusal', { status: 503, text: '' }],
    ['a dropped connection', { drop: true }],
  ];
  it.each(failures)('%s of a change that waited is not tried again', async (_name, fault) => {
    const before = queryClient.getQueryData<SheetListItem[]>(queryKeys.sheets);
    await ctl.fault({ method: 'PATCH', path: '/sheets/s1/me', ...fault });
    onlineManager.setOnline(false);
    setVisibility('hidden');
    const running = runChange(pinMutation, { id: 's1', value: true });
    take('online');
    await expectSent(0);
    take('visible');
    await expect(running).rejects.toBeInstanceOf(ApiError);
    expect(queryClient.getQueryData(queryKeys.sheets)).toEqual(before);
    expect(toasts).toHaveLength(1);
    for (const step of ['hidden', 'offline', 'online', 'visible'] as const) take(step);
    await expectSent(1);
    expect(toasts).toHaveLength(1);
  });
});
