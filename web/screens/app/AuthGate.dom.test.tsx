// @vitest-environment jsdom
// The gate on the real router (memory history) over test-only pages, with stand-ins for the
// overlays of signed-in pages.
import { act, render, screen, waitFor } from '@testing-library/react';
import { QueryClientProvider } from '@tanstack/react-query';
import { createMemoryHistory, createRoute, createRouter, RouterProvider, type AnyRoute } from '@tanstack/react-router';
import { StrictMode } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { queryClient, queryKeys } from '../../sync/cache.ts';
import { setAuthState, type AuthState } from '../../sync/signInSession.ts';
import { meRecord as record } from '../../sync/testing/records.ts';
import type { Me } from '../../sync/types.ts';
import { GateOverlaysContext } from './AuthGate.tsx';
import { makeRootRoute, redirectTo, routerDefaults, sheetSearch } from './routes.tsx';

const page = (name: string) =>
  function TestPage() {
    return <p>{name} page</p>;
  };

/** A table of test pages in the app's order; `leave` drops some of them. */
function testTree(leave: string[] = []): AnyRoute {
  const root = makeRootRoute();
  const extras: Record<string, object> = {
    '/sheet/$sheetId': { beforeLoad: redirectTo('/sheets/$sheetId') },
    '/sheets/$sheetId': { validateSearch: sheetSearch },
  };
  const paths = [
    '/sheet/$sheetId',
    '/welcome',
    '/onboarding/profile',
    '/onboarding/currency',
    '/onboarding/features',
    '/sheets',
    '/trash',
    '/sheets/$sheetId',
  ].filter((path) => !leave.includes(path));
  const children = paths.map((path) =>
    createRoute({ getParentRoute: () => root, path, component: page(path), ...extras[path] } as never),
  );
  return root.addChildren(children) as unknown as AnyRoute;
}

const standIns = {
  CommandPalette: () => <div>palette stand-in</div>,
  SettingsDialog: () => <div>settings stand-in</div>,
  PinDialogHost: () => <div>pin stand-in</div>,
};

function mount(entries: string[], options: { state: AuthState; me?: Me; leave?: string[] }) {
  queryClient.clear();
  if (options.me) queryClient.setQueryData(queryKeys.me, options.me);
  setAuthState(options.state);
  const history = createMemoryHistory({ initialEntries: entries, initialIndex: entries.length - 1 });
  const router = createRouter({ ...routerDefaults, routeTree: testTree(options.leave), history });
  render(
    <StrictMode>
      <QueryClientProvider client={queryClient}>
        <GateOverlaysContext.Provider value={standIns}>
          <RouterProvider router={router} />
        </GateOverlaysContext.Provider>
      </QueryClientProvider>
    </StrictMode>,
  );
  return { router, history };
}

type TestRouter = ReturnType<typeof mount>['router'];
const at = (router: TestRouter) => router.state.location;
/** The search values the page's route validated (what the page reads). */
const pageSearch = (router: TestRouter) => router.state.matches.at(-1)?.search;

afterEach(() => {
  queryClient.clear();
  setAuthState('loading');
});

describe('AuthGate', () => {
  it('its navigations push: Back returns to the address it left', async () => {
    const { router, history } = mount(['/sheets/abc'], { state: 'signedOut' });
    await screen.findByText('/welcome page');
    expect(history.length).toBe(2);
    // Signed out, the gate sends the user on again from there.
    act(() => history.back());
    await waitFor(() => expect(at(router).pathname).toBe('/welcome'));
    expect(history.length).toBe(2);
  });

  it('"/sheet/x?first=true" becomes "/sheets/x" with first true, replacing the entry', async () => {
    const { router, history } = mount(['/trash', '/sheet/x?first=true'], {
      state: 'signedIn',
      me: record('ann', true),
    });
    await screen.findByText('/sheets/$sheetId page');
    expect(at(router).pathname).toBe('/sheets/x');
    expect(pageSearch(router)).toEqual({ first: true });
    expect(history.length).toBe(2);
    act(() => history.back());
    await screen.findByText('/trash page');
    expect(at(router).pathname).toBe('/trash');
  });

  it.each([
    ['/sheet/x?panel=versions&first=1', {}],
    ['/sheets/x?panel=versions&first=1&rename=yes', {}],
    ['/sheets/x?panel=%22history%22&rename=true', { panel: 'history', rename: true }],
  ])('%s keeps only the search values of their one form', async (address, search) => {
    const { router } = mount([address], { state: 'signedIn', me: record('ann', true) });
    await screen.findByText('/sheets/$sheetId page');
    expect(at(router).pathname).toBe('/sheets/x');
    expect(pageSearch(router)).toEqual(search);
  });

  it.each([
    ['/sheets', true],
    ['/onboarding/features', false],
  ])('on %s the palette and settings are drawn: %s; the PIN host always', async (path, overlays) => {
    mount([path], { state: 'signedIn', me: record('ann', true) });
    await screen.findByText(`${path} page`);
    expect(screen.queryByText('palette stand-in') !== null).toBe(overlays);
    expect(screen.queryByText('settings stand-in') !== null).toBe(overlays);
    expect(screen.getByText('pin stand-in')).toBeTruthy();
  });

  it('a signed-out deep link lands on the welcome page; signing in then lands on "/sheets"', async () => {
    const { router } = mount(['/sheets/abc'], { state: 'signedOut' });
    await screen.findByText('/welcome page');
    expect(screen.queryByText('pin stand-in')).toBeNull();
    act(() => {
      queryClient.setQueryData(queryKeys.me, record('ann', true));
      setAuthState('signedIn');
    });
    await screen.findByText('/sheets page');
    expect(at(router).pathname).toBe('/sheets');
  });

  it('takes a user without a username to the profile step from any path, and one without preferences to currency', async () => {
    const first = mount(['/onboarding/currency'], { state: 'signedIn', me: record(null, false) });
    await screen.findByText('/onboarding/profile page');
    expect(at(first.router).pathname).toBe('/onboarding/profile');
    act(() => queryClient.setQueryData(queryKeys.me, record('ann', false)));
    // On an onboarding step it stays; elsewhere it is taken to the currency step.
    await screen.findByText('/onboarding/profile page');
    act(() => void first.router.navigate({ to: '/trash' }));
    await screen.findByText('/onboarding/currency page');
  });

  it('the empty pane while booting, then the page', async () => {
    const { router } = mount(['/sheets'], { state: 'loading' });
    await waitFor(() => expect(router.state.status).toBe('idle'));
    expect(screen.queryByText('/sheets page')).toBeNull();
    act(() => {
      queryClient.setQueryData(queryKeys.me, record('ann', true));
      setAuthState('signedIn');
    });
    await screen.findByText('/sheets page');
  });

  it('never navigates to a route the table does not hold yet: the current page is drawn', async () => {
    const { router } = mount(['/sheets/abc'], { state: 'signedOut', leave: ['/welcome'] });
    await screen.findByText('/sheets/$sheetId page');
    expect(at(router).pathname).toBe('/sheets/abc');
  });

  it('an address matching no route shows the not-found line inside the gate', async () => {
    mount(['/nowhere'], { state: 'signedIn', me: record('ann', true) });
    await screen.findByText('There’s nothing at this address.');
    expect(screen.getByText('pin stand-in')).toBeTruthy();
  });
});
