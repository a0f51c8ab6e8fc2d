// One open sheet in one window: its document (content from the snapshot cache and the
// local copy), its presence, window sync and, with a connector, its live room.
import * as Y from 'yjs';
import { newSheetDoc, type SheetDoc } from '../doc/sheetDoc.ts';
import { getSnapshot, storeSnapshot } from '../doc/snapshots.ts';
import { openLocalCopy, type LocalCopy } from '../doc/localCopy.ts';
import { LiveRoom } from '../live/liveRoom.ts';
import { newPresenceStore, personColor, type PresenceStore } from '../live/presence.ts';
import type { GoneReason, LiveConnector, LiveStatus } from '../live/types.ts';
import type { User } from '../types.ts';
import { startTabSync } from './tabSync.ts';

/** The presence field "user": who a person is and the colours their caret is drawn in. */
export interface PresenceUser {
  id: string;
  name: string;
  username: string | null;
  avatarColor: number;
  avatarUrl: string | null;
  color: string;
  colorLight: string;
}

export type PresenceUserFields = Omit<PresenceUser, 'color' | 'colorLight'>;

export interface SheetSessionOptions {
  sheetId: string;
  user?: PresenceUserFields | null;
  connect?: LiveConnector | null;
  openCopy?: (sheetId: string, doc: SheetDoc) => LocalCopy;
  backoff?: (attempt: number) => number;
  onStatus?: (status: LiveStatus) => void;
  onSynced?: () => void;
  onGone?: (reason: GoneReason) => void;
  onRole?: (role: string) => void;
  onRefused?: (reason: string) => void;
}

export interface SheetSession {
  readonly sheetId: string;
  readonly doc: SheetDoc;
  readonly awareness: PresenceStore;
  readonly ready: Promise<void>;
  readonly readyNow: boolean;
  readonly copyLoaded: Promise<void>;
  readonly room: LiveRoom | null;
  /** Whether the local copy holds this session's edits (false when it could not open). */
  readonly persistent: boolean;
  close(): Promise<void>;
}

/** The presence fields of the signed-in user, without the colours. */
export function presenceUser(user: User): PresenceUserFields {
  const colour = Number(user.avatarColor);
  return {
    id: user.id,
    name: user.name,
    username: user.username,
    avatarColor: Number.isFinite(colour) ? Math.trunc(colour) : 0,
    avatarUrl: user.avatarUrl,
  };
}

export function setPresence(store: PresenceStore, user: PresenceUserFields): void {
  const local = store.getLocalState();
  if (local === null) return;
  const color = personColor(user.avatarColor);
  store.setLocalState({ ...local, user: { ...user, color, colorLight: `${color}33` } });
}

/** The other people present, once each, in the order they first appeared. */
export function presentPeople(store: PresenceStore): PresenceUser[] {
  const ownUser = store.getLocalState()?.user as { id?: unknown } | undefined;
  const ownId = typeof ownUser?.id === 'string' ? ownUser.id : undefined;
  const seen = new Set<string>();
  const people: PresenceUser[] = [];
  for (const state of store.getStates().values()) {
    const user = (state as { user?: PresenceUser }).user;
    if (!user || typeof user.id !== 'string' || user.id === '' || user.id === ownId || seen.has(user.id)) continue;
    seen.add(user.id);
    people.push(user);
  }
  return people;
}

export function openSheetSession(options: SheetSessionOptions): SheetSession {
  const { sheetId } = options;
  const doc = newSheetDoc();
  const snapshot = getSnapshot(sheetId);
  let snapshotApplied = false;
  if (snapshot) {
    try {
      Y.applyUpdate(doc, snapshot);
      snapshotApplied = true;
    } catch (error) {
      console.warn('sheet session: cached snapshot could not be applied', error);
    }
  }
  const awareness = newPresenceStore(doc);
  if (options.user) setPresence(awareness, options.user);
  else awareness.setLocalState(null);

  const copy = (options.openCopy ?? openLocalCopy)(sheetId, doc);
  const stopTabSync = startTabSync(sheetId, doc, awareness);

  let loaded = snapshotApplied;
  let closed = false;
  let persistent = true;
  let room: LiveRoom | null = null;

  // A copy that can't open fails its ready; the session then goes on without persistence,
  // so the content and the live room still come.
  const copyLoaded = copy.ready.then(
    () => {
      loaded = true;
    },
    (error: unknown) => {
      console.warn('sheet session: local copy unavailable, going on without it', error);
      persistent = false;
      loaded = true;
    },
  );

  if (options.connect) {
    const connect = options.connect;
    void copyLoaded.then(() => {
      if (closed) return;
      const { sheetId: _id, user: _user, openCopy: _openCopy, connect: _connect, ...callbacks } = options;
      room = new LiveRoom({ ...callbacks, doc, awareness, connect });
    });
  }

  let closing: Promise<void> | null = null;
  const session: SheetSession = {
    sheetId,
    doc,
    awareness,
    ready: snapshotApplied ? Promise.resolve() : copyLoaded,
    readyNow: snapshotApplied,
    copyLoaded,
    get room() {
      return room;
    },
    get persistent() {
      return persistent;
    },
    close() {
      if (closing) return closing;
      closing = (async () => {
        closed = true;
        if (loaded && !discardState.has(session)) storeSnapshot(sheetId, doc);
        room?.destroy();
        stopTabSync();
        awareness.destroy();
        copy.destroy();
        doc.destroy();
      })();
      return closing;
    },
  };
  return session;
}

// Sessions whose document must not be kept as a snapshot on close (its state was refused).
const discardState = new WeakSet<SheetSession>();

/** Closes a session without keeping its document in the snapshot cache. */
export function closeDiscarding(session: SheetSession): Promise<void> {
  discardState.add(session);
  return session.close();
}
