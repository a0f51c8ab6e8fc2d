// The state the server refused for a sheet, kept from coming back over the window channel.
// When a session starts over after a refused edit, the sheet's other windows may still hold
// the refused items (they got them over the channel) and would hand them straight back in
// reply to the fresh session's hello, so every window would be refused and start over
// again, round after round. The refused items are told apart by their clocks: whatever the
// old document held beyond what the server then gave the fresh one.
import * as Y from 'yjs';
import type { TakeUpdate } from './tabSync.ts';

type Apply = (update: Uint8Array) => void;

export class RefusedState {
  /** Per client, clock ranges (end exclusive) that the server does not have. */
  private readonly ranges = new Map<number, Array<[number, number]>>();
  /** Updates from other windows waiting until the server's state is known. */
  private held: Array<[Uint8Array, Apply]> | null = null;

  /** From now until `learn`, updates from other windows wait. */
  hold(): void {
    this.held ??= [];
  }

  /** Marks what `oldState` holds beyond `fresh` (just synced with the server), then lets the waiting updates through. */
  learn(oldState: Uint8Array, fresh: Y.Doc): void {
    const lacking = Y.diffUpdate(oldState, Y.encodeStateVector(fresh));
    const { from, to } = Y.parseUpdateMeta(lacking);
    for (const [client, start] of from) {
      const end = to.get(client) ?? start;
      if (end <= start) continue;
      const list = this.ranges.get(client) ?? [];
      list.push([start, end]);
      this.ranges.set(client, list);
    }
    const held = this.held ?? [];
    this.held = null;
    for (const [update, apply] of held) this.take(update, apply);
  }

  /** Whether an update carries any refused item. */
  carriesRefused(update: Uint8Array): boolean {
    if (this.ranges.size === 0) return false;
    const { from, to } = Y.parseUpdateMeta(update);
    for (const [client, start] of from) {
      const end = to.get(client) ?? start;
      for (const [refusedStart, refusedEnd] of this.ranges.get(client) ?? []) {
        if (start < refusedEnd && refusedStart < end) return true;
      }
    }
    return false;
  }

  /** For window sync: applies an update from another window unless it brings refused items back. */
  readonly take: TakeUpdate = (update, apply) => {
    if (this.held) {
      this.held.push([update, apply]);
      return;
    }
    let refused: boolean;
    try {
      refused = this.carriesRefused(update);
    } catch {
      refused = false; // Not a readable update: applying it fails and is skipped the usual way.
    }
    if (!refused) apply(update);
  };
}
