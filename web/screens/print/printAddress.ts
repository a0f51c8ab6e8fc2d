// Whether this page is a print window: the print route and the job id in the page's address.
import { platform } from '../../platform/holder.ts';
import type { Platform } from '../../platform/types.ts';

/** How the router keeps the route: in the address's fragment, or in its path under a base path. */
export type RouteMode = 'hash' | { readonly basePath: string };

/**
 * The id of the print job when the page was opened at a print address ("#/print/" and the
 * id, or the base path, "/print/" and the id with path routing), else null. The id is the
 * print window's label.
 */
export function printJobId(
  address: Pick<Location, 'hash' | 'pathname'> = window.location,
  routes: RouteMode = platform<Platform>().routes,
): string | null {
  if (routes === 'hash') {
    const prefix = '#/print/';
    return address.hash.startsWith(prefix) ? address.hash.slice(prefix.length) : null;
  }
  const prefix = `${routes.basePath.replace(/\/+$/, '')}/print/`;
  return address.pathname.startsWith(prefix) ? address.pathname.slice(prefix.length) : null;
}
