import {
  control,
  installTestPlatform,
  startTestServer,
  unreachableBase,
  until,
  type Control,
  type RunningServer,
  type TestPlatform,
} from './testing/harness.ts';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { queryClient, queryKeys, queryOptions } from './cache.ts';
import { api, setToken } from './client.ts';
import { pendingSheets, setPendingSheets } from './kept.ts';
import { addSheet, retryPendingSheets } from './pending.ts';
import { beginSession, endSession } from './signInSession.ts';
import { setSyncServices } from './services.ts';
import type { SheetListItem } from './types.ts';

let server: RunningServer;
let ctl: Control;
let p: TestPlatform;
let toasts: string[] = [];

beforeAll(async () => {
  server = await startTestServer();
  ctl = control(server);
  p = installTestPlatform(server.apiBase);
  setSyncServices({ errorToast: (text) => toasts.push(text) });
});
afterAll(async () => {
  await server.close();
});
beforeEach(async () => {
  p.apiBase = server.apiBase;
  await ctl.reset();
  queryClient.clear();
  localStorage.clear();
  setToken(null);
  toasts = [];
});

async function signIn(email = 'ann@example.com') {
  const made = await ctl.user(email, 'Ann');
  setToken(made.token);
  p.stored.token = made.token;
  await queryClient.fetchQuery(queryOptions.me());
  return made;
}

const ids = () => pendingSheets().map((s) => s.id);
const posted = async () =>
  (await ctl.requests('/sheets')).filter((r) => r.method === 'POST').map((r) => (r.body as { id: string }).id);

describe('adding a sheet', () => {
  const pendingCases: Array<[string, () => Promise<unknown>]> = [
    ['the server is unreachable', async () => void (p.apiBase = unreachableBase)],
    ['the connection drops', () => ctl.fault({ method: 'POST', path: '/sheets', drop: true })],
    [
      'a proxy answers with its own page',
      () => ctl.fault({ method: 'POST', path: '/sheets', status: 502, text: '<html>proxy</html>' }),
    ],
  ];

  it.each(pendingCases)('keeps it pending when %s, and lists it', async (_name, breakIt) => {
    const { user } = await signIn();
    await breakIt();
    const id = await addSheet('Trip', 'EUR');
    expect(ids()).toEqual([id]);
    const item = pendingSheets()[0]!;
    expect(item).toMatchObject({
      id,
      title: 'Trip',
      currency: 'EUR',
      role: 'owner',
      ownerId: user.id,
      locked: false,
      pinnedAt: null,
    });
    expect(item.members).toEqual([expect.objectContaining({ userId: user.id, role: 'owner' })]);
    expect(toasts).toEqual([]);
    p.apiBase = server.apiBase;
    await ctl.clearFaults();
    const list = await queryClient.fetchQuery({ ...queryOptions.sheets(), staleTime: 0 });
    expect(list.map((s) => s.id)).toEqual([id]);
  });

  it('shows a refusal as a toast and keeps nothing pending', async () => {
    await signIn();
    await ctl.fault({ method: 'POST', path: '/sheets', status: 400, json: { code: 'invalid_id' } });
    const id = await addSheet();
    expect(ids()).toEqual([]);
    expect(toasts).toEqual(['Something went wrong. Try again.']);
    expect(queryClient.getQueryData<SheetListItem[]>(queryKeys.sheets)?.[0]?.id).toBe(id);
  });

  it('gives the id and lists the sheet before the server answers', async () => {
    await signIn();
    await ctl.fault({ method: 'POST', path: '/sheets', delayMs: 300, times: 1 });
    let answered = false;
    const added = addSheet('Soon');
    void added.then(() => (answered = true));
    expect(queryClient.getQueryData<SheetListItem[]>(queryKeys.sheets)?.[0]?.id).toBe(added.id);
    await until(async () => (await posted()).includes(added.id));
    expect(answered).toBe(false);
    expect(await added).toBe(added.id);
    expect((await api.sheets()).sheets.map((s) => s.id)).toEqual([added.id]);
  });

  it('creates it on the server at once when reachable', async () => {
    await signIn();
    const id = await addSheet('Now');
    expect(ids()).toEqual([]);
    expect((await api.sheets()).sheets.map((s) => s.id)).toEqual([id]);
    expect(
      ((await ctl.requests('/sheets')).find((r) => r.method === 'POST')!.body as Record<string, unknown>).title,
    ).toBe('Now');
  });
});

describe('sending pending sheets again', () => {
  function item(id: string, createdAt = Date.now() - 5_000): SheetListItem {
    return { id, title: `Sheet ${id}`, currency: null, createdAt } as SheetListItem;
  }

  it('sends them in order; 0, 401, 429, 5xx and foreign pages stay, 400, 403 and 409 leave', async () => {
    await signIn();
    const outcomes: Array<[string, Record<string, unknown> | undefined, boolean]> = [
      ['p-drop', { drop: true }, true],
      ['p-401', { status: 401, json: { code: 'unauthorized' } }, true],
      ['p-403', { status: 403, json: { code: 'forbidden' } }, false],
      ['p-429', { status: 429, json: { code: 'rate_limited' } }, true],
      ['p-503', { status: 503, text: '' }, true],
      ['p-400', { status: 400, json: { code: 'invalid_id' } }, false],
      ['p-409', { status: 409, json: { code: 'sheet_exists' } }, false],
      ['p-html', { status: 502, text: '<html>proxy</html>' }, true],
      ['p-ok', undefined, false],
    ];
    for (const [, fault] of outcomes)
      if (fault) await ctl.fault({ method: 'POST', path: '/sheets', times: 1, ...fault });
    // The success has no fault of its own: make it the last POST by ordering the list.
    setPendingSheets(outcomes.map(([id]) => item(id)));
    await retryPendingSheets();
    expect(await posted()).toEqual(outcomes.map(([id]) => id));
    expect(ids()).toEqual(outcomes.filter(([, , stays]) => stays).map(([id]) => id));
    expect((await api.sheets()).sheets.map((s) => s.id)).toEqual(['p-ok']);
    const age = (
      (await ctl.requests('/sheets')).find((r) => (r.body as { id: string }).id === 'p-ok')!.body as { age: number }
    ).age;
    expect(age).toBeGreaterThanOrEqual(5_000);
  });

  it('keeps a sheet that joined the list while a pass ran', async () => {
    await signIn();
    await ctl.fault({ method: 'POST', path: '/sheets', delayMs: 200, times: 1 });
    setPendingSheets([item('first')]);
    const pass = retryPendingSheets();
    await until(async () => (await posted()).length === 1);
    setPendingSheets([...pendingSheets(), item('late')]);
    await pass;
    expect(ids()).toEqual(['late']);
  });

  it('sends nothing for an empty list', async () => {
    await signIn();
    await retryPendingSheets();
    expect(await posted()).toEqual([]);
  });

  it('keeps each user’s pending sheets across a sign-out, for that user only', async () => {
    const ann = await signIn('ann@example.com');
    p.apiBase = unreachableBase;
    const id = await addSheet('Offline');
    await endSession(false);
    expect(pendingSheets()).toEqual([]);

    p.apiBase = server.apiBase;
    const bob = await ctl.user('bob@example.com');
    await beginSession(bob.token);
    expect(ids()).toEqual([]);
    await endSession(false);

    const again = await ctl.user('ann@example.com');
    expect(again.user.id).toBe(ann.user.id);
    await beginSession(again.token);
    await until(async () => (await posted()).includes(id));
    await until(() => ids().length === 0);
    expect((await api.sheets()).sheets.map((s) => s.id)).toEqual([id]);
  });
});
