// Browser tests only: draws a page header with a breadcrumb over the running app's page, in
// the app's own React and style sheet, until the shell's pages draw their own.
import { createRoot } from 'react-dom/client';
import { Breadcrumb, type BreadcrumbProps } from '../../sheet/Breadcrumb.tsx';
import { TooltipProvider } from '../../tooltip.tsx';
import { HeaderSpacer, PageHeader } from '../PageHeader.tsx';

export { setSidebarOpen, SidebarOpenStore, SidebarOverlayStore } from '../sidebarState.ts';

export function mountHeaderProbe(breadcrumb: BreadcrumbProps): void {
  const host = document.createElement('div');
  host.id = 'header-probe';
  host.style.cssText = 'position:fixed;inset:0 0 auto 0;z-index:1000;background:var(--background)';
  document.body.append(host);
  createRoot(host).render(
    <TooltipProvider delayDuration={400}>
      <PageHeader>
        <Breadcrumb {...breadcrumb} />
        <HeaderSpacer />
        <button type="button">More</button>
      </PageHeader>
    </TooltipProvider>,
  );
}
