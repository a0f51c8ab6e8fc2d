// The account panes' words: sign-in methods, device places and the sync line.
import { describe, expect, it } from 'vitest';
import type { Device } from '../../sync/types.ts';
import { platformWords, signInMethods, signInMethodsText, syncDetail, syncPlaces } from './words.ts';

describe('signInMethodsText of the record’s signInWith', () => {
  it.each<[unknown, string]>([
    [['email'], 'Signs in with an emailed code'],
    [undefined, 'Signs in with an emailed code'],
    ['apple', 'Signs in with an emailed code'],
    [['email', 'apple', 'google'], 'Signs in with Apple, Google or an emailed code'],
    [['google'], 'Signs in with Google or an emailed code'],
    [['passkey'], 'Signs in with passkey or an emailed code'],
  ])('%j: %s', (signInWith, text) => {
    expect(signInMethodsText(signInMethods(signInWith))).toBe(text);
  });
});

const device = (platform: string, current = false): Device => ({
  id: `${platform}-${Math.random()}`,
  platform,
  deviceName: '',
  appVersion: '',
  lastUsedAt: 0,
  current,
});

describe('syncPlaces', () => {
  const words = { name: 'linux', deviceWord: 'computer' };
  it.each<[string, Device[], string[]]>([
    ['this device alone', [device('linux', true)], ['this computer']],
    [
      'two others of this platform once, then an iPhone',
      [device('linux'), device('linux', true), device('linux'), device('ios')],
      ['this computer', 'another computer', 'iPhone'],
    ],
    [
      'other platforms by their words, an unknown one as itself',
      [device('mac'), device('web'), device('android'), device('tv')],
      ['this computer', 'Mac', 'Browser', 'Android', 'tv'],
    ],
  ])('%s', (_name, devices, places) => {
    expect(syncPlaces(devices, words)).toEqual(places);
  });

  it('gives the Mac words on a Mac', () => {
    expect(syncPlaces([device('mac'), device('mac'), device('ios')], { name: 'mac', deviceWord: 'Mac' })).toEqual([
      'this Mac',
      'another Mac',
      'iPhone',
    ]);
    expect(platformWords('linux')).toBe('Linux');
  });
});

describe('syncDetail', () => {
  const places = ['this computer', 'another computer', 'iPhone'];
  it.each<[boolean, number, number, string]>([
    [true, 0, 12, '12 sheets · this computer, another computer, iPhone · up to date'],
    [false, 1, 1, '1 sheet · this computer, another computer, iPhone · 1 sheet waiting to upload'],
    [false, 3, 0, '0 sheets · this computer, another computer, iPhone · 3 sheets waiting to upload'],
    [
      false,
      0,
      2,
      '2 sheets · this computer, another computer, iPhone · edits saved on this computer, sent when it’s back',
    ],
  ])('synced %s, %i pending', (synced, pending, sheets, text) => {
    expect(syncDetail({ sheets, places, synced, pending, deviceWord: 'computer' })).toBe(text);
  });
});
