// One open sheet in one window: its document (content from the snapshot cache and the
// local copy), its presence, window sync and, with a connector, its live room.
import * as Y from 'yjs';
import { newSheetDoc, type SheetDoc } from '../doc/sheetDoc.ts';
import { getSnapshot, storeSnapshot } from '../doc/snapshots.ts';
import { clearLocalCopy, openLocalCopy, type LocalCopy } from '../doc/localCopy.ts';
import { LiveRoom } from '../live/liveRoom.ts';
import { newPresenceStore, personColor, type PresenceStore } from '../live/presence.ts';
import type { GoneReason, LiveConnector, LiveStatus } from '../live/types.ts';
import type { User } from '../types.ts';
import { RefusedState } from './refusedState.ts';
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
  /**
   * Told after an edit refused for the sheet's size made the session start over: the
   * session's doc, awareness, room and promises are fresh ones, with the content coming
   * from the server. A page bound to the old document binds to the new one here.
   */
  onReload?: (session: SheetSession) => void;
}

/** One open sheet. After a size refusal its document and the parts tied to it are replaced (see onReload). */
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
  let closed = false;
  let closing: Promise<void> | null = null;

  // Everything that belongs to one document of the sheet. A refused edit replaces the whole
  // set: the refused state can't be taken back out of a shared document, and every later
  // edit of the same document builds on it, so the server would hold them back for ever.
  interface Parts {
    doc: SheetDoc;
    awareness: PresenceStore;
    copy: LocalCopy;
    stopTabSync: () => void;
    room: LiveRoom | null;
    loaded: boolean;
    persistent: boolean;
    ready: Promise<void>;
    readyNow: boolean;
    copyLoaded: Promise<void>;
  }

  /** A local copy that opens once `cleared` is done; when clearing failed it never opens. */
  function copyAfter(cleared: Promise<void>, doc: SheetDoc): LocalCopy {
    let inner: LocalCopy | null = null;
    let destroyed = false;
    const ready = cleared.then(() => {
      if (destroyed) return new Promise<void>(() => {});
      inner = (options.openCopy ?? openLocalCopy)(sheetId, doc);
      return inner.ready;
    });
    return {
      ready,
      destroy() {
        destroyed = true;
        inner?.destroy();
      },
    };
  }

  // Set once the session has started over: keeps the refused state out of window sync.
  let refusedState: RefusedState | null = null;

  /**
   * The parts of one document. After a refusal (`restart`) the copy waits for the old
   * records to go, and the refused items are told apart once the server's state is in.
   */
  function assemble(useSnapshot: boolean, restart?: { cleared: Promise<void>; oldState: Uint8Array }): Parts {
    const doc = newSheetDoc();
    const snapshot = useSnapshot ? getSnapshot(sheetId) : undefined;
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

    const copy = restart ? copyAfter(restart.cleared, doc) : (options.openCopy ?? openLocalCopy)(sheetId, doc);
    const guard = refusedState;
    const stopTabSync = startTabSync(sheetId, doc, awareness, guard?.take);

    const made = {
      doc,
      awareness,
      copy,
      stopTabSync,
      room: null,
      loaded: snapshotApplied,
      persistent: true,
      readyNow: snapshotApplied,
    } as Parts;
    // A copy that can't open fails its ready; the session then goes on without persistence,
    // so the content and the live room still come.
    made.copyLoaded = copy.ready.then(
      () => {
        made.loaded = true;
      },
      (error: unknown) => {
        console.warn('sheet session: local copy unavailable, going on without it', error);
        made.persistent = false;
        made.loaded = true;
      },
    );
    made.ready = snapshotApplied ? Promise.resolve() : made.copyLoaded;

    if (options.connect) {
      const connect = options.connect;
      void made.copyLoaded.then(() => {
        if (closed || parts !== made) return;
        const {
          sheetId: _id,
          user: _user,
          openCopy: _openCopy,
          connect: _connect,
          onReload: _onReload,
          ...callbacks
        } = options;
        let learnt = !restart || !guard;
        const onSynced = (): void => {
          if (!learnt && restart && guard) {
            learnt = true;
            guard.learn(restart.oldState, doc);
          }
          options.onSynced?.();
        };
        made.room = new LiveRoom({
          ...callbacks,
          doc,
          awareness,
          connect,
          onSynced,
          onRefused: (reason) => refused(made, reason),
        });
      });
    }
    return made;
  }

  function takeApart(old: Parts): void {
    old.room?.destroy();
    old.stopTabSync();
    old.awareness.destroy();
    old.copy.destroy();
    old.doc.destroy();
  }

  function refused(from: Parts, reason: string): void {
    try {
      options.onRefused?.(reason);
    } catch (error) {
      console.error('sheet session: refusal handler failed', error);
    }
    // A viewer's edits are merely not taken; a size refusal leaves state the server lacks.
    if (reason === 'viewer' || closed || parts !== from) return;
    const oldState = Y.encodeStateAsUpdate(from.doc);
    refusedState ??= new RefusedState();
    refusedState.hold();
    takeApart(from);
    // The device's records hold the refused state too: they are emptied before the fresh
    // copy reads them, and when that fails the session goes on without a copy rather than
    // load the refused state again. The content comes from the server.
    const cleared = clearLocalCopy(sheetId).catch((error: unknown) => {
      throw new Error(`the refused state could not be cleared from the device: ${String(error)}`);
    });
    parts = assemble(false, { cleared, oldState });
    try {
      options.onReload?.(session);
    } catch (error) {
      console.error('sheet session: reload handler failed', error);
    }
  }

  let parts: Parts = assemble(true);

  const session: SheetSession = {
    sheetId,
    get doc() {
      return parts.doc;
    },
    get awareness() {
      return parts.awareness;
    },
    get ready() {
      return parts.ready;
    },
    get readyNow() {
      return parts.readyNow;
    },
    get copyLoaded() {
      return parts.copyLoaded;
    },
    get room() {
      return parts.room;
    },
    get persistent() {
      return parts.persistent;
    },
    close() {
      if (closing) return closing;
      closing = (async () => {
        closed = true;
        const last = parts;
        if (last.loaded) storeSnapshot(sheetId, last.doc);
        takeApart(last);
      })();
      return closing;
    },
  };
  return session;
}
