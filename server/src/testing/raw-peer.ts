// A raw live-socket peer for tests and benchmarks, built on ws, yjs and y-protocols alone (not on
// the app's own client code), so it can send what a hostile or careless peer would: frames out
// of order, floods, spoofed presence, and sockets that never read.
import * as decoding from 'lib0/decoding';
import * as encoding from 'lib0/encoding';
import * as prng from 'lib0/prng';
import WebSocket from 'ws';
import * as Y from 'yjs';
import * as awarenessProtocol from 'y-protocols/awareness';
import * as syncProtocol from 'y-protocols/sync';

const messageSync = 0;
const messageAwareness = 1;

export class RawPeer {
  readonly doc = new Y.Doc();
  /** The text frames received, parsed. */
  readonly texts: any[] = [];
  /** The awareness updates received. */
  readonly presence: Uint8Array[] = [];
  /** Every update that came from the server (step 2 and update frames), as applied. */
  readonly received: Uint8Array[] = [];
  readonly closed: Promise<number>;
  /** The first step 2 arrived. */
  readonly synced: Promise<void>;
  closeCode: number | null = null;
  private waiters: Array<() => void> = [];

  private constructor(readonly ws: WebSocket) {
    let synced = () => {};
    this.synced = new Promise((resolve) => (synced = resolve));
    this.doc.on('update', (update: Uint8Array, origin: unknown) => {
      if (origin === this) this.received.push(update);
    });
    ws.on('message', (data: Buffer, isBinary: boolean) => {
      if (!isBinary) this.texts.push(JSON.parse(data.toString('utf8')));
      else {
        const decoder = decoding.createDecoder(new Uint8Array(data));
        const kind = decoding.readVarUint(decoder);
        if (kind === messageSync) {
          const reply = encoding.createEncoder();
          encoding.writeVarUint(reply, messageSync);
          const sub = syncProtocol.readSyncMessage(decoder, reply, this.doc, this);
          if (sub === syncProtocol.messageYjsSyncStep1) this.send(encoding.toUint8Array(reply));
          if (sub === syncProtocol.messageYjsSyncStep2) synced();
        } else if (kind === messageAwareness) this.presence.push(decoding.readVarUint8Array(decoder));
      }
      for (const w of this.waiters.splice(0)) w();
    });
    ws.on('error', () => {});
    this.closed = new Promise((resolve) =>
      ws.on('close', (code: number) => {
        this.closeCode = code;
        resolve(code);
      }),
    );
  }

  /** Opens a socket with the bearer token; fails with "status N" when the opening is refused. */
  static open(url: string, token: string): Promise<RawPeer> {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(url, { headers: { authorization: `Bearer ${token}` } });
      ws.once('unexpected-response', (_req, res) => reject(new Error(`status ${res.statusCode}`)));
      ws.once('error', reject);
      const peer = new RawPeer(ws);
      ws.once('open', () => resolve(peer));
    });
  }

  send(bytes: Uint8Array): void {
    if (this.ws.readyState === WebSocket.OPEN) this.ws.send(bytes);
  }

  /** An update frame with these bytes. */
  sendUpdate(update: Uint8Array): void {
    const e = encoding.createEncoder();
    encoding.writeVarUint(e, messageSync);
    syncProtocol.writeUpdate(e, update);
    this.send(encoding.toUint8Array(e));
  }

  /** A step 1 with this state vector (by default the peer's own). */
  sendStep1(stateVector = Y.encodeStateVector(this.doc)): void {
    const e = encoding.createEncoder();
    encoding.writeVarUint(e, messageSync);
    encoding.writeVarUint(e, syncProtocol.messageYjsSyncStep1);
    encoding.writeVarUint8Array(e, stateVector);
    this.send(encoding.toUint8Array(e));
  }

  sendPresence(update: Uint8Array): void {
    const e = encoding.createEncoder();
    encoding.writeVarUint(e, messageAwareness);
    encoding.writeVarUint8Array(e, update);
    this.send(encoding.toUint8Array(e));
  }

  /** Makes a change in the peer's document and sends it as one update frame. */
  edit(change: (doc: Y.Doc) => void): Uint8Array {
    let sent: Uint8Array = new Uint8Array();
    const take = (update: Uint8Array, origin: unknown) => {
      if (origin !== this) sent = update;
    };
    this.doc.on('update', take);
    this.doc.transact(() => change(this.doc));
    this.doc.off('update', take);
    if (sent.length > 0) this.sendUpdate(sent);
    return sent;
  }

  /** Waits until the condition holds on what has arrived, or fails after the time given. */
  async until(condition: () => boolean, ms = 5000): Promise<void> {
    const end = Date.now() + ms;
    while (!condition()) {
      if (Date.now() > end) throw new Error('condition not met in time');
      await new Promise<void>((r) => {
        this.waiters.push(r);
        setTimeout(r, 20);
      });
    }
  }

  close(): void {
    this.ws.close();
  }
}

/** One awareness entry as a presence update: a client id, its clock and its state (null: gone). */
export function presenceEntry(client: number, clock: number, state: unknown): Uint8Array {
  const e = encoding.createEncoder();
  encoding.writeVarUint(e, 1);
  encoding.writeVarUint(e, client);
  encoding.writeVarUint(e, clock);
  encoding.writeVarString(e, JSON.stringify(state));
  return encoding.toUint8Array(e);
}

/** The client ids and states in an awareness update. */
export function presenceStates(update: Uint8Array): Array<{ client: number; state: any }> {
  const awareness = new awarenessProtocol.Awareness(new Y.Doc());
  const seen: Array<{ client: number; state: any }> = [];
  awareness.on('update', ({ added, updated }: { added: number[]; updated: number[] }) => {
    for (const client of [...added, ...updated]) seen.push({ client, state: awareness.getStates().get(client) });
  });
  awarenessProtocol.applyAwarenessUpdate(awareness, update, null);
  awareness.destroy();
  return seen;
}

/** A seeded random source of numbers in [0, 1). */
export function seeded(seed: number): () => number {
  const generator = prng.create(seed);
  return () => prng.real53(generator);
}
