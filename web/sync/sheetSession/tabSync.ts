// Window sync: the sessions of one sheet in this window and in the program's other windows
// exchange updates and their own presence over the broadcast channel "vorlin-sheet-" + id.
import * as Y from 'yjs';
import { onSheetUpdate, type SheetDoc } from '../doc/sheetDoc.ts';
import { applyPeerPresence, presenceRemoval, presenceUpdate, type PresenceStore } from '../live/presence.ts';

export type TabMessage =
  { t: 'hello'; vector: Uint8Array } | { t: 'update'; update: Uint8Array } | { t: 'awareness'; update: Uint8Array };

export function tabChannelName(sheetId: string): string {
  return `vorlin-sheet-${sheetId}`;
}

/**
 * What window sync does with a document update from another window: by default it applies
 * it; a session that must keep some state out (see the sheet session) passes its own.
 */
export type TakeUpdate = (update: Uint8Array, apply: (update: Uint8Array) => void) => void;

export function startTabSync(sheetId: string, doc: SheetDoc, store: PresenceStore, take?: TakeUpdate): () => void {
  if (typeof BroadcastChannel === 'undefined') return () => {};
  const channel = new BroadcastChannel(tabChannelName(sheetId));
  const post = (message: TabMessage): void => {
    try {
      channel.postMessage(message);
    } catch (error) {
      console.warn('window sync: could not post', error);
    }
  };
  const ownPresence = (): Uint8Array => presenceUpdate(store, [doc.clientID]);
  let stopped = false;
  const apply = (update: Uint8Array): void => {
    if (stopped) return;
    try {
      Y.applyUpdate(doc, update, channel);
    } catch (error) {
      console.warn('window sync: skipped an update that could not be applied', error);
    }
  };

  channel.onmessage = (event: MessageEvent) => {
    const message = event.data as { t?: unknown; update?: unknown; vector?: unknown } | null;
    if (!message || typeof message !== 'object') return;
    try {
      if (message.t === 'update' && message.update instanceof Uint8Array) {
        if (take) take(message.update, apply);
        else Y.applyUpdate(doc, message.update, channel);
      } else if (message.t === 'hello' && message.vector instanceof Uint8Array) {
        post({ t: 'update', update: Y.encodeStateAsUpdate(doc, message.vector) });
        // A session without presence (a background read) has nothing to introduce.
        if (store.getLocalState() !== null) post({ t: 'awareness', update: ownPresence() });
      } else if (message.update instanceof Uint8Array) {
        applyPeerPresence(store, message.update, channel);
      }
    } catch (error) {
      console.warn('window sync: skipped a message that could not be applied', error);
    }
  };

  const stopDoc = onSheetUpdate(doc, (update, origin) => {
    if (origin !== channel) post({ t: 'update', update });
  });
  const onPresence = (change: { added: number[]; updated: number[]; removed: number[] }, origin: unknown): void => {
    if (origin === channel) return;
    const own = doc.clientID;
    if (change.added.includes(own) || change.updated.includes(own) || change.removed.includes(own)) {
      post({ t: 'awareness', update: ownPresence() });
    }
  };
  store.on('update', onPresence);

  const onPageHide = (event: Event): void => {
    if ((event as PageTransitionEvent).persisted) return;
    post({ t: 'awareness', update: presenceRemoval(store) });
  };
  const page = typeof window !== 'undefined' && typeof window.addEventListener === 'function' ? window : null;
  page?.addEventListener('pagehide', onPageHide);

  post({ t: 'hello', vector: Y.encodeStateVector(doc) });

  return () => {
    if (stopped) return;
    stopped = true;
    stopDoc();
    store.off('update', onPresence);
    page?.removeEventListener('pagehide', onPageHide);
    post({ t: 'awareness', update: presenceRemoval(store) });
    channel.close();
  };
}
