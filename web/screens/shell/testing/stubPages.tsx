// Test builds only: stand-in pages under the shell's layout route for its six paths that have
// no page yet, so browser tests see the shell drawn around a page (a header, its spacer and
// a button, the path, and a sheet route's search values) until the real pages enter.
import { createRoute, useRouterState, type AnyRoute } from '@tanstack/react-router';
import { sheetSearch, shellRoute } from '../../app/routes.tsx';
import { HeaderSpacer, PageHeader } from '../PageHeader.tsx';

export const shellPaths = ['/sheets', '/shared', '/tags/$tagId', '/tags', '/trash', '/sheets/$sheetId'] as const;

function StubPage() {
  const location = useRouterState({ select: (state) => state.location });
  return (
    <div data-testid="stub-page" className="flex h-full flex-col">
      <PageHeader>
        <span className="font-medium">Stand-in page</span>
        <HeaderSpacer />
        <button type="button" className="rounded-md border px-2">
          Share
        </button>
      </PageHeader>
      <p className="p-4" data-testid="stub-path">
        {location.pathname}
      </p>
    </div>
  );
}

/** Adds the stand-ins for the paths the shell has no page for; call before start-up makes the router. */
export function addStubShellPages(): void {
  const existing = (shellRoute.children ?? []) as AnyRoute[];
  const taken = new Set(existing.map((route) => (route.options as { path?: string }).path));
  const stubs = shellPaths
    .filter((path) => !taken.has(path))
    .map((path) =>
      createRoute({
        getParentRoute: () => shellRoute,
        path,
        component: StubPage,
        ...(path === '/sheets/$sheetId' && { validateSearch: sheetSearch }),
      } as never),
    );
  shellRoute.addChildren([...existing, ...stubs] as never);
}
