// The route table and the router. The route lives in the address's fragment ("hash"), or in
// the path under a base path. The root holds the gate and the window's toasts.
import {
  createBrowserHistory,
  createHashHistory,
  createRootRoute,
  createRoute,
  createRouter,
  redirect,
  type RouterHistory,
} from '@tanstack/react-router';
import { WelcomePage } from '../../account/signin/WelcomePage.tsx';
import { CurrencyStep } from '../../account/onboarding/CurrencyStep.tsx';
import { FeatureTour } from '../../account/onboarding/FeatureTour.tsx';
import { ProfileStep } from '../../account/onboarding/ProfileStep.tsx';
import { Toaster } from '../../ui/toast.tsx';
import { SheetListPage, TagSheetListPage } from '../list/SheetListPage.tsx';
import { ShellLayout } from '../shell/ShellLayout.tsx';
import { sheetSearch } from '../sheet/search.ts';
import { SheetRoute } from '../sheet/SheetRoute.tsx';
import { TagsPage } from '../tags/TagsPage.tsx';
import { TrashPage } from '../trash/TrashPage.tsx';
import { AuthGate } from './AuthGate.tsx';
import { NotFound } from './NotFound.tsx';

/** Where the router keeps the route: the fragment, or the path under a base path. */
export type RouteMode = 'hash' | { basePath: string };

function Root() {
  return (
    <>
      <AuthGate />
      <Toaster />
    </>
  );
}

/** A fresh root route (the gate, then the toasts); the app's table is built on one. */
export function makeRootRoute() {
  return createRootRoute({ component: Root });
}

export const rootRoute = makeRootRoute();

/**
 * The app's route table. Children, in this order: "/", "/sheet/$sheetId",
 * "/tag/$tagId", "/welcome", the three onboarding steps, then the "shell" layout with
 * "/sheets", "/shared", "/tags/$tagId", "/tags", "/trash", "/sheets/$sheetId".
 */
const welcomeRoute = createRoute({ getParentRoute: () => rootRoute, path: '/welcome', component: WelcomePage });

/** The path-less layout of every signed-in page; its pages are its children. */
export const shellRoute = createRoute({ getParentRoute: () => rootRoute, id: 'shell', component: ShellLayout });

/** The sheet list's pages inside the shell. */
const sheetListRoutes = [
  createRoute({ getParentRoute: () => shellRoute, path: '/sheets', component: () => <SheetListPage scope="all" /> }),
  createRoute({ getParentRoute: () => shellRoute, path: '/shared', component: () => <SheetListPage scope="shared" /> }),
  createRoute({ getParentRoute: () => shellRoute, path: '/tags/$tagId', component: TagSheetListPage }),
];

/** A sheet's page, with its search values. */
const sheetRoute = createRoute({
  getParentRoute: () => shellRoute,
  path: '/sheets/$sheetId',
  validateSearch: (search: Record<string, unknown>) => sheetSearch(search),
  component: SheetRoute,
});

export const routeTree = rootRoute.addChildren([
  createRoute({ getParentRoute: () => rootRoute, path: '/', beforeLoad: redirectTo('/sheets') }),
  createRoute({
    getParentRoute: () => rootRoute,
    path: '/sheet/$sheetId',
    beforeLoad: redirectTo('/sheets/$sheetId'),
  }),
  createRoute({ getParentRoute: () => rootRoute, path: '/tag/$tagId', beforeLoad: redirectTo('/tags/$tagId') }),
  welcomeRoute,
  createRoute({ getParentRoute: () => rootRoute, path: '/onboarding/profile', component: ProfileStep }),
  createRoute({ getParentRoute: () => rootRoute, path: '/onboarding/currency', component: CurrencyStep }),
  createRoute({ getParentRoute: () => rootRoute, path: '/onboarding/features', component: FeatureTour }),
  shellRoute.addChildren([
    ...sheetListRoutes,
    createRoute({ getParentRoute: () => shellRoute, path: '/tags', component: TagsPage }),
    createRoute({ getParentRoute: () => shellRoute, path: '/trash', component: TrashPage }),
    sheetRoute,
  ]),
]);

export { sheetSearch, type SheetSearch } from '../sheet/search.ts';

/**
 * A route's `beforeLoad` that redirects to `to` with the same params and search values,
 * replacing the history entry ("/sheet/$sheetId" → "/sheets/$sheetId").
 */
export function redirectTo(to: string) {
  return ({ params, search }: { params: Record<string, string>; search: Record<string, unknown> }): never => {
    throw redirect({ to, params, search, replace: true } as never);
  };
}

/** What every router of the app shares (tests build routers over their own tables with it). */
export const routerDefaults = {
  defaultPreload: false,
  defaultNotFoundComponent: NotFound,
} as const;

function historyFor(routes: RouteMode): RouterHistory {
  return routes === 'hash' ? createHashHistory() : createBrowserHistory();
}

/** The app's router over `routeTree`. */
export function createAppRouter(routes: RouteMode) {
  return createRouter({
    ...routerDefaults,
    routeTree,
    history: historyFor(routes),
    ...(routes !== 'hash' && { basepath: routes.basePath }),
  });
}

export type AppRouter = ReturnType<typeof createAppRouter>;
