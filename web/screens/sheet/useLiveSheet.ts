// The sheet page's hold on its open sheet: the `SheetSession` while the page shows, and a
// record that follows the document's title and settings, the people present, the live
// room's status and announced role. Refused edits show a toast; a sheet taken away for good
// ends the page (or, for a lost sign-in, the session on this device).
import { useNavigate } from '@tanstack/react-router';
import { useEffect, useRef, useState } from 'react';
import type { CustomRates } from '../../engine/types.ts';
import { openLiveSheet } from '../../sync/background/registry.ts';
import { queryClient, queryKeys } from '../../sync/cache.ts';
import { deleteLocalCopy } from '../../sync/doc/localCopy.ts';
import {
  readCurrency,
  readRates,
  readTitle,
  readUnits,
  sheetMeta,
  sheetRates,
  type SheetDoc,
} from '../../sync/doc/sheetDoc.ts';
import type { GoneReason, LiveStatus } from '../../sync/live/types.ts';
import {
  presenceUser,
  presentPeople,
  setPresence,
  type PresenceUser,
  type SheetSession,
} from '../../sync/sheetSession/sheetSession.ts';
import { endSession } from '../../sync/signInSession.ts';
import type { Role, UnitsPreference, User } from '../../sync/types.ts';
import { showToast } from '../../ui/toast.tsx';

export interface LiveSheetState {
  sheet: SheetSession | null;
  /**
   * The document the session holds now: the session's own, replaced when an edit refused
   * for the sheet's size makes it start over from the server.
   */
  doc: SheetDoc | null;
  ready: boolean;
  status: LiveStatus;
  /** The role the live room last announced. */
  role: Role | null;
  title: string;
  currency: string | null;
  rates: CustomRates;
  units: UnitsPreference | null;
  /** The other people in the sheet now. */
  present: PresenceUser[];
}

export const initialLiveSheet: LiveSheetState = Object.freeze({
  sheet: null,
  doc: null,
  ready: false,
  status: 'connecting',
  role: null,
  title: '',
  currency: null,
  rates: Object.freeze({}) as CustomRates,
  units: null,
  present: Object.freeze([]) as unknown as PresenceUser[],
});

export const liveTexts = Object.freeze({
  viewer: 'You can view this sheet but not edit it.',
  lines: 'A sheet holds 10,000 lines at most.',
  trashed: 'This sheet was moved to the Trash.',
  removed: 'You were removed from this sheet.',
});

const roles: readonly string[] = ['owner', 'editor', 'viewer'];

function docFields(doc: SheetDoc): Pick<LiveSheetState, 'title' | 'currency' | 'rates' | 'units'> {
  return { title: readTitle(doc), currency: readCurrency(doc), rates: readRates(doc), units: readUnits(doc) };
}

/** The refusal's toast: the viewer's, else the line limit's. */
export function refusalText(reason: string): string {
  return reason === 'viewer' ? liveTexts.viewer : liveTexts.lines;
}

/** Holds the sheet while the page shows; nothing opens without a user. */
export function useLiveSheet(sheetId: string, user: User | null | undefined): LiveSheetState {
  const [state, setState] = useState<LiveSheetState>(initialLiveSheet);
  const navigate = useNavigate();
  const navigateRef = useRef(navigate);
  const userRef = useRef(user);
  const sessionRef = useRef<SheetSession | null>(null);
  const userId = user?.id ?? null;

  useEffect(() => {
    navigateRef.current = navigate;
    userRef.current = user;
    // A new name or picture reaches the people in the sheet.
    if (user && sessionRef.current) setPresence(sessionRef.current.awareness, presenceUser(user));
  }, [navigate, user]);

  useEffect(() => {
    const opener = userRef.current;
    if (!userId || !opener) return;
    let closed = false;
    const merge = (change: Partial<LiveSheetState>): void => {
      if (!closed) setState((before) => ({ ...before, ...change }));
    };

    const gone = (reason: GoneReason): void => {
      if (closed) return;
      if (reason === 'signed_out') {
        void endSession(false);
        return;
      }
      deleteLocalCopy(sheetId).catch(() => {});
      void queryClient.invalidateQueries({ queryKey: queryKeys.sheets, exact: true });
      showToast(reason === 'trashed' ? liveTexts.trashed : liveTexts.removed);
      void navigateRef.current({ to: '/sheets' });
    };

    // The observers of one document and presence; a session that starts over gets new ones.
    let unbind = (): void => {};
    const bind = (session: SheetSession): void => {
      unbind();
      const { doc, awareness } = session;
      const meta = sheetMeta(doc);
      const rates = sheetRates(doc);
      const onMeta = (): void => merge({ title: readTitle(doc), currency: readCurrency(doc), units: readUnits(doc) });
      const onRates = (): void => merge({ rates: readRates(doc) });
      const onPresence = (): void => merge({ present: presentPeople(awareness) });
      meta.observe(onMeta);
      rates.observe(onRates);
      awareness.on('change', onPresence);
      unbind = () => {
        meta.unobserve(onMeta);
        rates.unobserve(onRates);
        awareness.off('change', onPresence);
      };
      const becomeReady = (): void => {
        if (session.doc === doc) merge({ ready: true, ...docFields(doc) });
      };
      if (session.readyNow) becomeReady();
      else void session.ready.then(becomeReady, () => {});
    };

    const session = openLiveSheet(sheetId, opener, {
      onStatus: (status) => merge({ status }),
      onRole: (role) => {
        if (roles.includes(role)) merge({ role: role as Role });
      },
      onRefused: (reason) => {
        if (!closed) showToast(refusalText(reason));
      },
      onGone: gone,
      onReload: (fresh) => {
        if (closed) return;
        merge({ doc: fresh.doc, ready: false, present: [] });
        bind(fresh);
      },
    });
    sessionRef.current = session;
    setState({
      ...initialLiveSheet,
      sheet: session,
      doc: session.doc,
      status: session.room?.status ?? 'connecting',
    });
    bind(session);

    return () => {
      closed = true;
      unbind();
      if (sessionRef.current === session) sessionRef.current = null;
      void session.close();
      setState(initialLiveSheet);
    };
  }, [sheetId, userId]);

  return state;
}
