// The root route's gate: the welcome page, an onboarding step or the signed-in pages, as
// gateDecision says. Its navigations add a normal history entry; a path outside the route
// table is not navigated to (the current route's page is drawn instead).
import { Outlet, useNavigate, useRouter, useRouterState } from '@tanstack/react-router';
import { createContext, useContext, useEffect, type ComponentType } from 'react';
import { PinDialogHost } from '../../account/pin/PinDialog.tsx';
import { SettingsDialog } from '../../account/settings/SettingsDialog.tsx';
import { meQuery } from '../../sync/queries.ts';
import { currentAuthState } from '../../sync/signInSession.ts';
import { CommandPalette } from '../palette/CommandPalette.tsx';
import { gateDecision } from './gate.ts';

/** The overlays over signed-in pages, drawn after the page in this order. */
export interface GateOverlays {
  CommandPalette?: ComponentType;
  /** Not on the onboarding pages. */
  SettingsDialog?: ComponentType;
  /** On every signed-in page. */
  PinDialogHost?: ComponentType;
}

/** The app's overlays. */
export const appOverlays: GateOverlays = { CommandPalette, SettingsDialog, PinDialogHost };

/** Lets a test (or a window without them) draw other overlays. */
export const GateOverlaysContext = createContext<GateOverlays>(appOverlays);

function EmptyPane() {
  return <div className="h-full bg-background" />;
}

export function AuthGate() {
  const state = currentAuthState();
  const path = useRouterState({ select: (s) => s.location.pathname });
  const me = meQuery(state === 'signedIn');
  const router = useRouter();
  const navigate = useNavigate();
  const { CommandPalette, SettingsDialog, PinDialogHost } = useContext(GateOverlaysContext);

  const decision = gateDecision(state, path, { status: me.status, data: me.data });
  const target = decision.kind === 'navigate' && decision.to in router.routesByPath ? decision.to : null;

  useEffect(() => {
    if (target !== null) void navigate({ to: target });
  }, [target, navigate]);

  if (decision.kind === 'empty' || target !== null) return <EmptyPane />;
  const signedInPage = decision.kind === 'draw';
  return (
    <>
      <Outlet />
      {signedInPage && decision.palette && CommandPalette && <CommandPalette />}
      {signedInPage && decision.settings && SettingsDialog && <SettingsDialog />}
      {signedInPage && decision.pin && PinDialogHost && <PinDialogHost />}
    </>
  );
}
