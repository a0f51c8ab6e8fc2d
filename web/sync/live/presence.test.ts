import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Awareness, encodeAwarenessUpdate } from 'y-protocols/awareness';
import * as Y from 'yjs';
import { __test as holder, setPlatform } from '../../platform/holder.ts';
import { applyPeerPresence, cleanPresenceState, idLimit, nameLimit, personColor } from './presence.ts';

const origin = 'https://vorlin.example';
const position = { type: { client: 1, clock: 2 }, tname: null, item: { client: 3, clock: 4 }, assoc: 0 };
const user = {
  id: 'u1',
  name: 'Ada',
  username: 'ada',
  avatarColor: 2,
  avatarUrl: `${origin}/avatars/u1.png`,
  color: '#2f8a5f',
  colorLight: '#2f8a5f33',
};

describe('checking a peer presence state', () => {
  const cases: Array<[string, unknown, unknown]> = [
    [
      'a well-formed state is kept',
      { user, cursor: { anchor: position, head: position } },
      { user, cursor: { anchor: position, head: position } },
    ],
    ['null stays the sign of leaving', null, null],
    ['a state that is not an object becomes empty', 'x', {}],
    [
      'a colour that is not six hex digits falls back to the palette',
      { user: { ...user, color: 'red;background:url(x)' } },
      { user: { ...user, color: '#2f8a5f', colorLight: '#2f8a5f33' } },
    ],
    ['colorLight always follows the colour', { user: { ...user, colorLight: 'url(x)' } }, { user }],
    [
      'an avatar from elsewhere is dropped',
      { user: { ...user, avatarUrl: 'https://evil.example/a.png' } },
      { user: { ...user, avatarUrl: null } },
    ],
    [
      'a javascript avatar is dropped',
      { user: { ...user, avatarUrl: 'javascript:alert(1)' } },
      { user: { ...user, avatarUrl: null } },
    ],
    [
      'long names and ids are cut',
      { user: { ...user, id: 'i'.repeat(500), name: 'n'.repeat(500) } },
      { user: { ...user, id: 'i'.repeat(idLimit), name: 'n'.repeat(nameLimit) } },
    ],
    ['a user without an id is left out', { user: { name: 'x' } }, {}],
    ['a malformed cursor is left out', { user, cursor: { anchor: 'x', head: position } }, { user }],
    [
      'a cursor with foreign keys is left out',
      { user, cursor: { anchor: { ...position, html: '<b>' }, head: position } },
      { user },
    ],
    ['other fields stay', { user, typing: true }, { user, typing: true }],
  ];
  it.each(cases)('%s', (_name, state, expected) => {
    expect(cleanPresenceState(state, origin)).toEqual(expected);
  });

  it('palette lookups wrap negative and fractional indexes', () => {
    expect(personColor(6)).toBe('#2a78d6');
    expect(personColor(-1)).toBe('#2c8c9e');
    expect(personColor(7.9)).toBe('#c26a1e');
  });
});

describe('applying presence from a peer', () => {
  beforeEach(() => setPlatform({ apiBase: `${origin}/api` }));
  afterEach(() => holder.clear());

  it('checks every entry on arrival and takes avatars only from the product server', () => {
    const peer = new Awareness(new Y.Doc());
    peer.setLocalState({ user: { ...user, color: 'expression(x)', avatarUrl: `${origin}/a.png` } });
    const store = new Awareness(new Y.Doc());
    applyPeerPresence(store, encodeAwarenessUpdate(peer, [peer.clientID]), 'room');
    const got = store.getStates().get(peer.clientID) as { user: typeof user };
    expect(got.user.color).toBe('#2f8a5f');
    expect(got.user.avatarUrl).toBe(`${origin}/a.png`);
  });

  it('drops an update it cannot read', () => {
    const store = new Awareness(new Y.Doc());
    const warn = console.warn;
    console.warn = () => {};
    applyPeerPresence(store, new Uint8Array([1, 5, 1, 3, 123]), 'room');
    console.warn = warn;
    expect(store.getStates().size).toBe(1);
  });
});
