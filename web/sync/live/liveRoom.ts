// The client of one sheet's live socket: the sync exchange, batched edits and presence,
// the server's control frames, reconnection with backoff and the stops for good.
import * as Y from 'yjs';
import { removeAwarenessStates } from 'y-protocols/awareness';
import { onSheetUpdate, type SheetDoc } from '../doc/sheetDoc.ts';
import { closeCodes, decodeFrame, decodeText, encodePresence, encodeUpdate, step1Of, step2Of } from './protocol.ts';
import { applyPeerPresence, presenceUpdate, type PresenceStore } from './presence.ts';
import {
  isSocketRefused,
  type GoneReason,
  type LiveConnector,
  type LiveFrame,
  type LiveSocket,
  type LiveStatus,
} from './types.ts';

export interface LiveRoomOptions {
  doc: SheetDoc;
  awareness: PresenceStore;
  connect: LiveConnector;
  backoff?: (attempt: number) => number;
  onStatus?: (status: LiveStatus) => void;
  onSynced?: () => void;
  onGone?: (reason: GoneReason) => void;
  onRole?: (role: string) => void;
  onRefused?: (reason: string) => void;
}

export const editBatch = 50;
export const presenceBatch = 100;

export const closeReasons: ReadonlyMap<number, GoneReason> = new Map([
  [closeCodes.signedOut, 'signed_out'],
  [closeCodes.removed, 'removed'],
  [closeCodes.trashed, 'trashed'],
]);
export const refusalReasons: ReadonlyMap<number, GoneReason> = new Map([
  [401, 'signed_out'],
  [403, 'removed'],
  [410, 'trashed'],
]);
export const slowRetryCodes: ReadonlySet<number> = new Set([closeCodes.tooMany, closeCodes.tooBig]);

/** The default reconnection delay: doubling from one second up to thirty, give or take a quarter. */
export function liveBackoff(attempt: number, random: () => number = Math.random): number {
  const base = attempt >= 5 ? 30_000 : Math.min(30_000, 1_000 * 2 ** Math.max(0, attempt));
  return base * (0.75 + 0.5 * random());
}

type AwarenessChange = { added: number[]; updated: number[]; removed: number[] };

export class LiveRoom {
  status: LiveStatus = 'connecting';
  role: string | null = null;
  synced = false;

  private socket: LiveSocket | null = null;
  private pending: Uint8Array[] = [];
  private editTimer: ReturnType<typeof setTimeout> | null = null;
  private awarenessTimer: ReturnType<typeof setTimeout> | null = null;
  private awarenessChanged = new Set<number>();
  private roomClients = new Set<number>();
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private attempt = 0;
  private connecting = false;
  private generation = 0;
  private stopped = false;
  /** A socket was open before: the next opening is a reconnection. */
  private wasOpen = false;
  private destroyed = false;
  private readonly options: LiveRoomOptions;
  private readonly unsubscribeDoc: () => void;
  private readonly awarenessHandler: (change: AwarenessChange, origin: unknown) => void;

  constructor(options: LiveRoomOptions) {
    this.options = options;
    this.unsubscribeDoc = onSheetUpdate(options.doc, (update, origin) => this.onDocUpdate(update, origin));
    this.awarenessHandler = (change, origin) => {
      try {
        this.onAwarenessUpdate(change.added, change.updated, change.removed, origin);
      } catch (error) {
        console.error('live room presence handler failed', error);
      }
    };
    options.awareness.on('update', this.awarenessHandler);
    void this.open();
  }

  /** Reconnects at once when waiting for a retry. */
  retry(): void {
    if (this.stopped || this.socket || this.connecting) return;
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    this.attempt = 0;
    void this.open();
  }

  destroy(): void {
    if (this.destroyed) return;
    this.destroyed = true;
    this.stopped = true;
    this.generation += 1;
    this.unsubscribeDoc();
    this.options.awareness.off('update', this.awarenessHandler);
    if (this.editTimer !== null) clearTimeout(this.editTimer);
    if (this.awarenessTimer !== null) clearTimeout(this.awarenessTimer);
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.awarenessTimer = null;
    this.retryTimer = null;
    if (this.socket) {
      this.flushEdits();
      const store = this.options.awareness;
      this.send(encodePresence(presenceUpdate(store, [store.clientID], new Map())));
      try {
        this.socket.close();
      } catch {
        // Closing a socket that already failed changes nothing.
      }
      this.socket = null;
    }
    this.editTimer = null;
    this.pending = [];
  }

  private setStatus(status: LiveStatus): void {
    if (status === this.status) return;
    this.status = status;
    this.options.onStatus?.(status);
  }

  private async open(): Promise<void> {
    if (this.connecting) return;
    this.connecting = true;
    this.setStatus('connecting');
    const generation = ++this.generation;
    // A connector may deliver the first frames (or even the close) before its promise has
    // settled here; they wait until the socket is kept so that replies can go out.
    let early: Array<{ frame: LiveFrame } | { code: number }> | null = [];
    let socket: LiveSocket;
    try {
      socket = await this.options.connect({
        onMessage: (frame) => {
          if (this.generation !== generation) return;
          if (early) early.push({ frame });
          else this.onMessage(frame);
        },
        onClose: (code) => {
          if (this.generation !== generation) return;
          if (early) early.push({ code });
          else this.onClose(code);
        },
      });
    } catch (error) {
      if (this.generation !== generation) return;
      this.connecting = false;
      const reason = isSocketRefused(error) ? refusalReasons.get(error.status) : undefined;
      if (reason) this.stop(reason);
      else this.scheduleRetry(false);
      return;
    }
    if (this.generation !== generation || this.stopped) {
      if (this.generation === generation) this.connecting = false;
      try {
        socket.close();
      } catch {
        // Nothing to tell anyone: the room is gone.
      }
      return;
    }
    this.connecting = false;
    this.socket = socket;
    this.setStatus('connected');
    const { doc, awareness } = this.options;
    this.send(step1Of(doc));
    if (awareness.getLocalState() !== null) {
      if (this.wasOpen) {
        // Peers may hold our "null" at the current clock from the lost socket; setting the
        // state again raises the clock so they take us back at once.
        awareness.setLocalState(awareness.getLocalState());
        this.awarenessChanged.delete(doc.clientID);
      }
      this.send(encodePresence(presenceUpdate(awareness, [doc.clientID])));
    }
    this.wasOpen = true;
    const arrived = early;
    early = null;
    for (const event of arrived) {
      if (this.generation !== generation || this.socket !== socket) break;
      if ('frame' in event) this.onMessage(event.frame);
      else this.onClose(event.code);
    }
  }

  private onMessage(frame: LiveFrame): void {
    if (typeof frame === 'string') {
      this.onText(frame);
      return;
    }
    const decoded = decodeFrame(frame);
    if (!decoded) return;
    switch (decoded.kind) {
      case 'step1':
        this.send(step2Of(this.options.doc, decoded.stateVector));
        return;
      case 'step2':
      case 'update':
        try {
          Y.applyUpdate(this.options.doc, decoded.update, this);
        } catch (error) {
          console.warn('live room: skipped an update that could not be applied', error);
        }
        if (decoded.kind === 'step2' && !this.synced) {
          this.synced = true;
          this.attempt = 0;
          this.options.onSynced?.();
        }
        return;
      case 'presence':
        applyPeerPresence(this.options.awareness, decoded.update, this);
        return;
    }
  }

  private onText(text: string): void {
    const frame = decodeText(text);
    if (!frame) return;
    if (frame.t === 'refused') {
      this.options.onRefused?.(frame.reason);
      return;
    }
    this.role = frame.role;
    this.options.onRole?.(frame.role);
  }

  private onDocUpdate(update: Uint8Array, origin: unknown): void {
    if (origin === this || this.role === 'viewer') return;
    this.pending.push(update);
    if (this.editTimer === null) this.editTimer = setTimeout(() => this.flushEdits(), editBatch);
  }

  private flushEdits(): void {
    if (this.editTimer !== null) clearTimeout(this.editTimer);
    this.editTimer = null;
    if (!this.socket || this.pending.length === 0) {
      this.pending = [];
      return;
    }
    const update = this.pending.length === 1 ? (this.pending[0] as Uint8Array) : Y.mergeUpdates(this.pending);
    this.pending = [];
    this.send(encodeUpdate(update));
  }

  private onAwarenessUpdate(added: number[], updated: number[], removed: number[], origin: unknown): void {
    if (origin === this) {
      for (const id of added) this.roomClients.add(id);
      for (const id of updated) this.roomClients.add(id);
      for (const id of removed) this.roomClients.delete(id);
      return;
    }
    const own = this.options.doc.clientID;
    for (const id of [...added, ...updated, ...removed]) {
      if (id === own) this.awarenessChanged.add(id);
    }
    if (this.awarenessChanged.size === 0 || this.awarenessTimer !== null) return;
    this.awarenessTimer = setTimeout(() => {
      this.awarenessTimer = null;
      const ids = [...this.awarenessChanged];
      this.awarenessChanged.clear();
      if (this.socket && ids.length > 0) this.send(this.awarenessFrame(ids));
    }, presenceBatch);
  }

  private awarenessFrame(ids: number[], states?: Map<number, Record<string, unknown>>): Uint8Array {
    return encodePresence(presenceUpdate(this.options.awareness, ids, states));
  }

  private onClose(code: number): void {
    this.socket = null;
    this.synced = false;
    if (this.roomClients.size > 0) {
      removeAwarenessStates(this.options.awareness, [...this.roomClients], this);
    }
    this.roomClients.clear();
    const reason = closeReasons.get(code);
    if (reason) this.stop(reason);
    else this.scheduleRetry(slowRetryCodes.has(code));
  }

  private stop(reason: GoneReason): void {
    this.stopped = true;
    this.setStatus('offline');
    this.options.onGone?.(reason);
  }

  private scheduleRetry(slow: boolean): void {
    if (this.stopped) return;
    this.setStatus('offline');
    if (slow) this.attempt = Math.max(this.attempt, 5);
    const delay = (this.options.backoff ?? liveBackoff)(this.attempt);
    this.attempt += 1;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      void this.open();
    }, delay);
  }

  private send(frame: LiveFrame): void {
    if (!this.socket) return;
    try {
      this.socket.send(frame);
    } catch {
      // A frame that can't go out is made up by the next connection's sync exchange.
    }
  }
}
