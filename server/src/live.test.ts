import * as decoding from 'lib0/decoding';
import * as encoding from 'lib0/encoding';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import WebSocket from 'ws';
import * as Y from 'yjs';
import { Awareness, encodeAwarenessUpdate } from 'y-protocols/awareness';
import { testServer, type TestServer } from './test-helpers.ts';

interface Frame {
  kind: 'text' | 'step1' | 'step2' | 'update' | 'presence';
  /** The parsed JSON of a text frame. */
  value?: any;
  /** The state vector, update or presence bytes of a binary frame. */
  payload: Uint8Array;
}

/** A scripted raw peer: frames as they arrive, and the close code. */
class Peer {
  frames: Frame[] = [];
  closed: Promise<number>;
  private waiters: (() => void)[] = [];
  constructor(readonly ws: WebSocket) {
    ws.on('message', (data: Buffer, isBinary: boolean) => {
      if (!isBinary)
        this.frames.push({ kind: 'text', value: JSON.parse(data.toString('utf8')), payload: new Uint8Array() });
      else {
        const d = decoding.createDecoder(new Uint8Array(data));
        const type = decoding.readVarUint(d);
        if (type === 0) {
          const sub = decoding.readVarUint(d);
          this.frames.push({
            kind: (['step1', 'step2', 'update'] as const)[sub]!,
            payload: decoding.readVarUint8Array(d),
          });
        } else this.frames.push({ kind: 'presence', payload: decoding.readVarUint8Array(d) });
      }
      for (const w of this.waiters.splice(0)) w();
    });
    this.closed = new Promise((resolve) => ws.on('close', (code: number) => resolve(code)));
  }
  /** Waits for (and removes) the first frame of a kind. */
  async take(kind: Frame['kind'], timeoutMs = 2000): Promise<Frame> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const i = this.frames.findIndex((f) => f.kind === kind);
      if (i >= 0) return this.frames.splice(i, 1)[0]!;
      if (Date.now() > deadline) throw new Error(`no ${kind} frame`);
      await new Promise<void>((r) => {
        this.waiters.push(r);
        setTimeout(r, 50);
      });
    }
  }
  sync(sub: number, payload: Uint8Array) {
    const e = encoding.createEncoder();
    encoding.writeVarUint(e, 0);
    encoding.writeVarUint(e, sub);
    encoding.writeVarUint8Array(e, payload);
    this.ws.send(encoding.toUint8Array(e));
  }
  presence(update: Uint8Array) {
    const e = encoding.createEncoder();
    encoding.writeVarUint(e, 1);
    encoding.writeVarUint8Array(e, update);
    this.ws.send(encoding.toUint8Array(e));
  }
}

let t: TestServer;
beforeEach(async () => {
  t = await testServer();
});
afterEach(async () => {
  await t.server.close();
});

const liveUrl = (sheetId: string) => `${t.server.apiBase.replace(/^http/, 'ws')}/sheets/${sheetId}/live`;

function open(sheetId: string, token?: string, protocols?: string[]): Promise<Peer> {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(liveUrl(sheetId), protocols, {
      headers: token ? { authorization: `Bearer ${token}` } : {},
    });
    ws.on('unexpected-response', (_req, res) => reject(new Error(`status ${res.statusCode}`)));
    ws.on('error', reject);
    const peer = new Peer(ws);
    ws.on('open', () => resolve(peer));
  });
}

async function sharedSheet() {
  const owner = await t.user('owner@example.org', 'Owner');
  const editor = await t.user('editor@example.org', 'Ed');
  const viewer = await t.user('viewer@example.org', 'Vi');
  await t.call('POST', '/sheets', { body: { id: 'L1', title: 'Live' }, token: owner.token });
  for (const [who, role] of [
    [editor, 'editor'],
    [viewer, 'viewer'],
  ] as const) {
    const link = (await t.call('POST', '/sheets/L1/links', { body: { role }, token: owner.token })).body;
    await t.call('POST', `/links/${link.token}/join`, { token: who.token });
  }
  return { owner, editor, viewer };
}

/** A client document brought up to the server's state through the opening exchange. */
async function syncedDoc(peer: Peer): Promise<Y.Doc> {
  const doc = new Y.Doc();
  peer.sync(0, Y.encodeStateVector(doc));
  Y.applyUpdate(doc, (await peer.take('step2')).payload);
  return doc;
}

describe('opening a live socket', () => {
  it('refuses by the rules: 401 without a valid token, 404 unknown or never had, 403 no longer a member, 410 in the Trash', async () => {
    const { owner, editor: former } = await sharedSheet();
    const stranger = await t.user('stranger@example.org');
    await t.call('DELETE', `/sheets/L1/members/${former.user.id}`, { token: owner.token });
    await t.call('POST', '/sheets', { body: { id: 'gone' }, token: owner.token });
    await t.call('POST', '/sheets/gone/trash', { token: owner.token });
    const cases: [string, string | undefined, string][] = [
      ['L1', undefined, 'status 401'],
      ['L1', 'nonsense', 'status 401'],
      ['nope', owner.token, 'status 404'],
      // A sheet someone never had answers as one that does not exist; a former member is told 403.
      ['L1', stranger.token, 'status 404'],
      ['L1', former.token, 'status 403'],
      ['gone', owner.token, 'status 410'],
    ];
    for (const [sheet, token, expected] of cases) await expect(open(sheet, token)).rejects.toThrow(expected);
  });

  it('says hello with the role and sends its own step 1, then answers the client’s step 1', async () => {
    const { editor } = await sharedSheet();
    const peer = await open('L1', editor.token);
    expect((await peer.take('text')).value).toEqual({ t: 'hello', role: 'editor' });
    expect((await peer.take('step1')).kind).toBe('step1');
    const doc = await syncedDoc(peer);
    expect(doc.getMap('meta').get('title')).toBe('Live');
    peer.ws.close();
  });

  it('takes the token from a subprotocol in test mode', async () => {
    const { viewer } = await sharedSheet();
    const peer = await open('L1', undefined, [`bearer.${viewer.token}`]);
    expect((await peer.take('text')).value).toEqual({ t: 'hello', role: 'viewer' });
    peer.ws.close();
  });
});

describe('a live room', () => {
  it('relays edits to the others (not back), keeps them, and takes offline edits through the server’s step 1', async () => {
    const { owner, editor } = await sharedSheet();
    const a = await open('L1', owner.token);
    const b = await open('L1', editor.token);
    const docA = await syncedDoc(a);
    const docB = await syncedDoc(b);
    let update: Uint8Array | undefined;
    docA.on('update', (u: Uint8Array) => (update = u));
    docA.getText('body').insert(0, 'rent 1200 EUR');
    a.sync(2, update!);
    Y.applyUpdate(docB, (await b.take('update')).payload);
    expect(docB.getText('body').toString()).toBe('rent 1200 EUR');
    await new Promise((r) => setTimeout(r, 100));
    expect(a.frames.filter((f) => f.kind === 'update')).toEqual([]);
    expect((await t.call('GET', '/sheets/L1', { token: owner.token })).body).toMatchObject({
      preview: 'rent 1200 EUR',
      lineCount: 1,
      editedBy: owner.user.id,
    });

    // B edits while away, then answers the server's step 1 of its next socket with what it lacks.
    b.ws.close();
    docB.getText('body').insert(docB.getText('body').length, '\nfood 300 EUR');
    const b2 = await open('L1', editor.token);
    const step1 = (await b2.take('step1')).payload;
    b2.sync(1, Y.encodeStateAsUpdate(docB, step1));
    Y.applyUpdate(docA, (await a.take('update')).payload);
    expect(docA.getText('body').toString()).toBe('rent 1200 EUR\nfood 300 EUR');
    a.ws.close();
    b2.ws.close();
  });

  it('refuses a viewer’s edits until the role is raised', async () => {
    const { owner, viewer } = await sharedSheet();
    const peer = await open('L1', viewer.token);
    const doc = await syncedDoc(peer);
    const updates: Uint8Array[] = [];
    doc.on('update', (u: Uint8Array) => updates.push(u));
    doc.getText('body').insert(0, 'x');
    peer.sync(2, updates[0]!);
    expect((await peer.take('text')).value).toEqual({ t: 'hello', role: 'viewer' });
    expect((await peer.take('text')).value).toEqual({ t: 'refused', reason: 'viewer' });
    // Its opening step 2 with nothing new is no edit and is not refused.
    peer.sync(1, Y.encodeStateAsUpdate(new Y.Doc()));
    await t.call('PATCH', `/sheets/L1/members/${viewer.user.id}`, { body: { role: 'editor' }, token: owner.token });
    expect((await peer.take('text')).value).toEqual({ t: 'role', role: 'editor' });
    peer.sync(2, updates[0]!);
    await new Promise((r) => setTimeout(r, 100));
    expect((await t.call('GET', '/sheets/L1', { token: owner.token })).body.preview).toBe('x');
    expect(peer.frames.filter((f) => f.kind === 'text')).toEqual([]);
    peer.ws.close();
  });

  it('refuses an edit that grows the sheet past 10,000 lines', async () => {
    const { owner } = await sharedSheet();
    const peer = await open('L1', owner.token);
    const doc = await syncedDoc(peer);
    const updates: Uint8Array[] = [];
    doc.on('update', (u: Uint8Array) => updates.push(u));
    doc.getText('body').insert(0, 'a\n'.repeat(9_999) + 'a');
    peer.sync(2, updates[0]!);
    doc.getText('body').insert(0, 'b\n');
    peer.sync(2, updates[1]!);
    await peer.take('text');
    expect((await peer.take('text')).value).toEqual({ t: 'refused', reason: 'lines' });
    expect((await t.call('GET', '/sheets/L1', { token: owner.token })).body.lineCount).toBe(10_000);
    peer.ws.close();
  });

  it('relays presence and sends "null" for the clients of a socket that closed', async () => {
    const { owner, editor } = await sharedSheet();
    const a = await open('L1', owner.token);
    const b = await open('L1', editor.token);
    const docA = new Y.Doc();
    const awareness = new Awareness(docA);
    awareness.setLocalState({ user: { id: owner.user.id, name: 'Owner' } });
    a.presence(encodeAwarenessUpdate(awareness, [docA.clientID]));
    const seen = new Awareness(new Y.Doc());
    const { applyAwarenessUpdate } = await import('y-protocols/awareness');
    applyAwarenessUpdate(seen, (await b.take('presence')).payload, 'test');
    expect(seen.getStates().get(docA.clientID)).toEqual({ user: { id: owner.user.id, name: 'Owner' } });

    // A newcomer learns who is there at once.
    const c = await open('L1', editor.token);
    expect((await c.take('presence')).kind).toBe('presence');

    a.ws.close();
    applyAwarenessUpdate(seen, (await b.take('presence')).payload, 'test');
    expect(seen.getStates().has(docA.clientID)).toBe(false);
    awareness.destroy();
    seen.destroy();
    b.ws.close();
    c.ws.close();
  });

  it('closes with the code of each loss of access', async () => {
    const { owner, editor, viewer } = await sharedSheet();
    const removed = await open('L1', viewer.token);
    await t.call('DELETE', `/sheets/L1/members/${viewer.user.id}`, { token: owner.token });
    expect(await removed.closed).toBe(4403);

    const signedOut = await open('L1', editor.token);
    await t.call('POST', '/auth/sign-out', { body: {}, token: editor.token });
    expect(await signedOut.closed).toBe(4401);

    const trashed = await open('L1', owner.token);
    await t.call('POST', '/sheets/L1/trash', { token: owner.token });
    expect(await trashed.closed).toBe(4410);
  });

  it('closes with 1009 on a frame over the limit', async () => {
    const { owner } = await sharedSheet();
    const peer = await open('L1', owner.token);
    peer.ws.send(Buffer.alloc(8 * 1024 * 1024 + 1));
    expect(await peer.closed).toBe(1009);
  });
});

describe('live test controls', () => {
  it('close with a code, drop, go silent and refuse the next openings', async () => {
    const { owner } = await sharedSheet();
    const a = await open('L1', owner.token);
    expect(await t.control('POST', '/__test/live/close', { sheetId: 'L1', code: 4429 })).toEqual({ closed: 1 });
    expect(await a.closed).toBe(4429);

    const b = await open('L1', owner.token);
    await t.control('POST', '/__test/live/drop', { userId: owner.user.id });
    expect(await b.closed).toBe(1006);

    await t.control('POST', '/__test/live/refuse', { status: 429, count: 2 });
    await expect(open('L1', owner.token)).rejects.toThrow('status 429');
    await expect(open('L1', owner.token)).rejects.toThrow('status 429');
    const c = await open('L1', owner.token);
    await c.take('text');
    await t.control('POST', '/__test/live/silent', { sheetId: 'L1' });
    c.sync(0, Y.encodeStateVector(new Y.Doc()));
    await expect(c.take('step2', 300)).rejects.toThrow('no step2');
    c.ws.close();
  });
});
