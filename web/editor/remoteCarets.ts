// Other people's carets and selections in the editor, and this editor's own selection
// published in the presence as "cursor": {anchor, head}, each a relative position of the
// shared text as Yjs writes it to JSON, so that it survives concurrent edits.
//
// Whatever a peer publishes is read with care: a position counts only when it resolves
// into "body", and a peer's type name is never looked up (Yjs would create a root type of
// that name in our document).
import { RangeSetBuilder, StateEffect, type Extension } from '@codemirror/state';
import {
  Decoration,
  type EditorView,
  ViewPlugin,
  WidgetType,
  type DecorationSet,
  type ViewUpdate,
} from '@codemirror/view';
import * as Y from 'yjs';
import type { PresenceStore } from '../sync/live/presence.ts';

/** A relative position as it travels in the presence. */
export interface PositionJson {
  type: null;
  tname: string;
  item: { client: number; clock: number } | null;
  assoc: number;
}

export interface CursorJson {
  anchor: PositionJson;
  head: PositionJson;
}

/** The position of index `index` of the text, as presence JSON. */
export function positionJson(text: Y.Text, index: number): PositionJson {
  const position = Y.createRelativePositionFromTypeIndex(text, index, 0);
  return {
    type: null,
    tname: 'body',
    item: position.item ? { client: position.item.client, clock: position.item.clock } : null,
    assoc: 0,
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** Where a peer's position lies in the text, or null when it does not lie in it. */
export function resolvePosition(text: Y.Text, value: unknown): number | null {
  if (!isRecord(value)) return null;
  const assoc = typeof value.assoc === 'number' ? value.assoc : 0;
  const { item } = value;
  if (item === null || item === undefined) {
    // The end (or start) of a type named by the peer: only our own text's name counts, and
    // it is not looked up in the document.
    if (value.tname !== 'body' || (value.type !== null && value.type !== undefined)) return null;
    return assoc >= 0 ? text.length : 0;
  }
  if (!isRecord(item) || !Number.isSafeInteger(item.client) || !Number.isSafeInteger(item.clock)) return null;
  const doc = text.doc;
  if (!doc) return null;
  // With an item, Yjs finds the type through the item itself and never reads the name.
  const relative = Y.createRelativePositionFromJSON({ item: { client: item.client, clock: item.clock }, assoc });
  const absolute = Y.createAbsolutePositionFromRelativePosition(relative, doc);
  if (!absolute || absolute.type !== text) return null;
  return absolute.index;
}

const hexColor = /^#[0-9a-fA-F]{6}(?:[0-9a-fA-F]{2})?$/;

interface Peer {
  readonly anchor: number;
  readonly head: number;
  readonly name: string;
  readonly color: string;
  readonly colorLight: string;
}

function peerOf(text: Y.Text, state: unknown, length: number): Peer | null {
  if (!isRecord(state) || !isRecord(state.cursor) || !isRecord(state.user)) return null;
  const anchor = resolvePosition(text, state.cursor.anchor);
  const head = resolvePosition(text, state.cursor.head);
  if (anchor === null || head === null || anchor > length || head > length) return null;
  const { user } = state;
  // The presence is checked where it comes in; the colours go into style attributes here,
  // so only colour values are taken.
  const color = typeof user.color === 'string' && hexColor.test(user.color) ? user.color : null;
  if (!color) return null;
  const light = typeof user.colorLight === 'string' && hexColor.test(user.colorLight) ? user.colorLight : `${color}33`;
  return { anchor, head, name: typeof user.name === 'string' ? user.name : '', color, colorLight: light };
}

class CaretWidget extends WidgetType {
  constructor(
    readonly name: string,
    readonly color: string,
  ) {
    super();
  }

  override eq(other: CaretWidget): boolean {
    return other.name === this.name && other.color === this.color;
  }

  toDOM(): HTMLElement {
    const caret = document.createElement('span');
    caret.className = 'cm-vorlin-remote-caret';
    caret.style.borderLeftColor = this.color;
    caret.setAttribute('aria-hidden', 'true');
    const label = document.createElement('span');
    label.className = 'cm-vorlin-remote-name';
    label.style.backgroundColor = this.color;
    label.textContent = this.name;
    caret.append(label);
    return caret;
  }
}

/** Tells the drawing that someone else's presence changed. */
const peersChanged = StateEffect.define<null>();

function peerDecorations(view: EditorView, text: Y.Text, awareness: PresenceStore): DecorationSet {
  const { doc } = view.state;
  const ranges: Array<{ from: number; to: number; decoration: Decoration }> = [];
  awareness.getStates().forEach((state, client) => {
    if (client === awareness.clientID) return;
    try {
      const peer = peerOf(text, state, doc.length);
      if (!peer) return;
      const from = Math.min(peer.anchor, peer.head);
      const to = Math.max(peer.anchor, peer.head);
      if (from < to) {
        const tint = Decoration.mark({ attributes: { style: `background-color: ${peer.colorLight}` } });
        const lineTint = Decoration.line({ attributes: { style: `background-color: ${peer.colorLight}` } });
        const first = doc.lineAt(from);
        const last = doc.lineAt(to);
        if (first.number === last.number) ranges.push({ from, to, decoration: tint });
        else {
          if (from < first.to) ranges.push({ from, to: first.to, decoration: tint });
          for (let n = first.number + 1; n < last.number; n++) {
            const line = doc.line(n);
            ranges.push({ from: line.from, to: line.from, decoration: lineTint });
          }
          if (last.from < to) ranges.push({ from: last.from, to, decoration: tint });
        }
      }
      ranges.push({
        from: peer.head,
        to: peer.head,
        decoration: Decoration.widget({
          widget: new CaretWidget(peer.name, peer.color),
          side: peer.head > from ? -1 : 1,
        }),
      });
    } catch (error) {
      // One peer's odd presence must not cost the others theirs.
      console.warn('remote carets: skipped a presence entry', error);
    }
  });
  ranges.sort((a, b) => a.from - b.from || a.decoration.startSide - b.decoration.startSide);
  const builder = new RangeSetBuilder<Decoration>();
  for (const { from, to, decoration } of ranges) builder.add(from, to, decoration);
  return builder.finish();
}

/** Draws the others' carets and selections, and publishes this editor's selection while focused. */
export function remoteCarets(text: Y.Text, awareness: PresenceStore): Extension {
  const plugin = ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      published = '';
      scheduled = false;
      destroyed = false;
      readonly onChange: (change: { added: number[]; updated: number[]; removed: number[] }) => void;

      constructor(readonly view: EditorView) {
        this.decorations = peerDecorations(view, text, awareness);
        this.onChange = ({ added, updated, removed }) => {
          const others = [...added, ...updated, ...removed].some((client) => client !== awareness.clientID);
          if (!others || this.scheduled) return;
          // Presence may change while the editor is in its own update: draw just after it.
          this.scheduled = true;
          queueMicrotask(() => {
            this.scheduled = false;
            if (!this.destroyed) this.view.dispatch({ effects: peersChanged.of(null) });
          });
        };
        awareness.on('change', this.onChange);
      }

      update(update: ViewUpdate) {
        if (update.docChanged || update.transactions.some((tr) => tr.effects.some((e) => e.is(peersChanged))))
          this.decorations = peerDecorations(update.view, text, awareness);
        if ((update.selectionSet || update.focusChanged) && update.view.hasFocus) this.publish(update.view);
      }

      publish(view: EditorView) {
        if (awareness.getLocalState() === null) return;
        const { anchor, head } = view.state.selection.main;
        const cursor: CursorJson = { anchor: positionJson(text, anchor), head: positionJson(text, head) };
        const key = JSON.stringify(cursor);
        if (key === this.published) return;
        this.published = key;
        awareness.setLocalStateField('cursor', cursor);
      }

      destroy() {
        awareness.off('change', this.onChange);
        this.destroyed = true;
      }
    },
    { decorations: (value) => value.decorations },
  );
  return plugin;
}
