import {
  control,
  installTestPlatform,
  startTestServer,
  until,
  type Control,
  type RunningServer,
} from './testing/harness.ts';
import { act, createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterAll, afterEach, beforeAll, beforeEach, expect, it } from 'vitest';
import { queryClient } from './cache.ts';
import { api, setToken } from './client.ts';
import { writeKept } from './kept.ts';
import { sheetQuery, sheetsQuery } from './queries.ts';
import { currentAuthState, setAuthState } from './signInSession.ts';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let server: RunningServer;
let ctl: Control;
let root: Root | undefined;

beforeAll(async () => {
  server = await startTestServer();
  ctl = control(server);
  installTestPlatform(server.apiBase);
});
afterAll(async () => {
  await server.close();
});
beforeEach(async () => {
  await ctl.reset();
  queryClient.clear();
  localStorage.clear();
});
afterEach(() => {
  act(() => root?.unmount());
  root = undefined;
});

function Probe() {
  const state = currentAuthState();
  const list = sheetsQuery();
  const one = sheetQuery('server-1');
  return createElement(
    'p',
    null,
    `${state} | ${(list.data ?? []).map((s) => s.title).join(',')} | ${one.data?.title ?? '-'}`,
  );
}

it('screens see the kept list at once, then the fetched one, and every change of the sign-in state', async () => {
  const { token } = await ctl.user('ann@example.com');
  setToken(token);
  await api.createSheet('server-1', 'From server');
  writeKept('sheets', [{ id: 'kept-1', title: 'Kept' }]);
  setAuthState('signedIn');
  const host = document.createElement('div');
  document.body.append(host);
  act(() => {
    root = createRoot(host);
    root.render(createElement(Probe));
  });
  expect(host.textContent).toBe('signedIn | Kept | -');
  await until(() => host.textContent === 'signedIn | From server | From server');
  act(() => setAuthState('signedOut'));
  expect(host.textContent).toBe('signedOut | From server | From server');
});
