// Test set-up for screens on the local server: the server in test mode with a test Platform
// (web/sync's harness, which also gives the page its window), a clean cache and storage
// before each test, and screens rendered with React into the page.
import {
  installTestPlatform,
  startTestServer,
  type Control,
  type RunningServer,
  type TestPlatform,
  control,
} from '../../sync/testing/harness.ts';
import { act, createElement, type FunctionComponent } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterAll, afterEach, beforeAll, beforeEach, vi } from 'vitest';
import { queryClient } from '../../sync/cache.ts';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface ScreenTests {
  readonly server: RunningServer;
  readonly ctl: Control;
  readonly platform: TestPlatform;
  /** Renders the screen; `rebuild` renders it again with new properties. */
  render<P extends object>(screen: FunctionComponent<P>, props: P): { rebuild(props: P): void };
}

/** Registers the set-up of this file's tests; `each` runs after the common reset. */
export function screenTests(setUp: { once?: (t: ScreenTests) => void | Promise<void>; each?: () => void } = {}) {
  const roots: Root[] = [];
  const t = {} as { -readonly [K in keyof ScreenTests]: ScreenTests[K] };
  t.render = (screen, props) => {
    const host = document.createElement('div');
    document.body.append(host);
    const root = createRoot(host);
    roots.push(root);
    act(() => root.render(createElement(screen, props)));
    return { rebuild: (next) => act(() => root.render(createElement(screen, next))) };
  };
  beforeAll(async () => {
    t.server = await startTestServer();
    t.ctl = control(t.server);
    t.platform = installTestPlatform(t.server.apiBase);
    await setUp.once?.(t);
  });
  afterAll(async () => {
    await t.server.close();
  });
  beforeEach(async () => {
    await t.ctl.reset();
    queryClient.clear();
    localStorage.clear();
    setUp.each?.();
  });
  afterEach(() => {
    for (const root of roots.splice(0)) act(() => root.unmount());
    vi.restoreAllMocks();
  });
  return t as ScreenTests;
}
