// Every page's header: 46 px, doubling as the window's title bar (a drag region whose
// buttons stay clickable). While the sidebar is out of sight it starts with the button that
// brings it back, and its left padding leaves room for the window's own buttons.
import { PanelLeftIcon } from 'lucide-react';
import type { CSSProperties, ReactNode } from 'react';
import { dragRegion } from '../../styles/dragRegion.ts';
import { Button } from '../../ui/button.tsx';
import { shortcutLabel } from '../shortcuts.ts';
import { Tooltip } from '../tooltip.tsx';
import { breakpoints, setSidebarOpen, setSidebarOverlay, useNarrowerThan, useSidebarOpen } from './sidebarState.ts';

/** Left padding in px: a narrow window, the docked sidebar open, the docked sidebar closed. */
export const headerPadding = Object.freeze({ narrow: 8, open: 20, closed: 72 });

export interface PageHeaderProps {
  /** The page's own header items, after the sidebar button. */
  children?: ReactNode;
  /** Laid over the header's own style. */
  style?: CSSProperties;
}

export function PageHeader({ children, style }: PageHeaderProps) {
  const narrow = useNarrowerThan(breakpoints.sidebar);
  const open = useSidebarOpen();
  const paddingLeft = narrow ? headerPadding.narrow : open ? headerPadding.open : headerPadding.closed;
  return (
    <header
      {...dragRegion}
      className="flex h-[46px] shrink-0 items-center gap-2 border-b border-border pr-3"
      style={{ paddingLeft, ...style }}
    >
      {(narrow || !open) && <ShowSidebarButton narrow={narrow} />}
      {children}
    </header>
  );
}

/** A narrow window shows the overlay sidebar; a wider one opens the docked sidebar. */
function ShowSidebarButton({ narrow }: { narrow: boolean }) {
  return (
    <Tooltip content={`Show the sidebar  ${shortcutLabel('sidebar')}`} side="bottom">
      <Button
        variant="ghost"
        className="size-7 text-muted-foreground hover:text-foreground"
        aria-label="Show the sidebar"
        onClick={() => (narrow ? setSidebarOverlay(true) : setSidebarOpen(true))}
      >
        <PanelLeftIcon className="size-4" />
      </Button>
    </Tooltip>
  );
}

/** The flexible space between a header's left and right items; an empty stretch moves the window. */
export function HeaderSpacer() {
  return <div {...dragRegion} className="h-full min-w-0 flex-1" />;
}
