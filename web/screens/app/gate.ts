// Who sees what: the gate's rules as a pure decision over the sign-in state, the route's path
// and the query of the user's record. AuthGate.tsx acts on it.
import type { AuthState } from '../../sync/signInSession.ts';
import type { Me } from '../../sync/types.ts';

/** What the gate knows of the `me` query. */
export interface GateMe {
  /** The query's status: "pending" until its first fetch settles (a kept record is data at once). */
  status: 'pending' | 'error' | 'success';
  data: Me | null | undefined;
}

export type GateDecision =
  /** An empty pane in the page colour, nothing else. */
  | { kind: 'empty' }
  /** Go there (a normal history entry). */
  | { kind: 'navigate'; to: string }
  /** The route's page, with the overlays of signed-in pages that apply on this path. */
  | { kind: 'draw'; palette: boolean; settings: boolean; pin: boolean };

export const welcomePath = '/welcome';
export const homePath = '/sheets';
export const profilePath = '/onboarding/profile';
export const currencyPath = '/onboarding/currency';
const onboardingPrefix = '/onboarding';

const empty: GateDecision = { kind: 'empty' };
const navigate = (to: string): GateDecision => ({ kind: 'navigate', to });

function draw(path: string, signedIn: boolean): GateDecision {
  const overlays = signedIn && !path.startsWith(onboardingPrefix);
  return { kind: 'draw', palette: overlays, settings: overlays, pin: signedIn };
}

export function gateDecision(state: AuthState, path: string, me: GateMe): GateDecision {
  if (state === 'loading') return empty;
  if (state === 'signedOut') return path === welcomePath ? draw(path, false) : navigate(welcomePath);
  const record = me.data ?? undefined;
  // Still waiting for the first answer, with nothing kept from an earlier run.
  if (record === undefined && me.status === 'pending') return empty;
  if (path === welcomePath) return navigate(homePath);
  if (record) {
    const hasUsername = typeof record.user.username === 'string' && record.user.username !== '';
    if (!hasUsername && path !== profilePath) return navigate(profilePath);
    if (hasUsername && !record.preference && !path.startsWith(onboardingPrefix)) return navigate(currencyPath);
  }
  // A record that failed to load takes no redirect: the page is drawn.
  return draw(path, true);
}
