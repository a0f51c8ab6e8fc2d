// The words of the account panes: device platforms, sign-in methods, and the sync status line.
import type { Device } from '../../sync/types.ts';
import { countText } from '../../ui/format.ts';

const platformNames: Readonly<Record<string, string>> = {
  mac: 'Mac',
  linux: 'Linux',
  ios: 'iPhone',
  android: 'Android',
  web: 'Browser',
};

/** The word of a device platform; an unknown platform is shown as its own text. */
export function platformWords(platform: string): string {
  return platformNames[platform] ?? platform;
}

const methodNames: Readonly<Record<string, string>> = { apple: 'Apple', google: 'Google' };

export function signInMethodWords(method: string): string {
  return methodNames[method] ?? method;
}

/** "Signs in with Apple, Google or an emailed code"; "Signs in with an emailed code" for none. */
export function signInMethodsText(methods: readonly string[]): string {
  if (methods.length === 0) return 'Signs in with an emailed code';
  return `Signs in with ${methods.map(signInMethodWords).join(', ')} or an emailed code`;
}

/**
 * The providers of the record's `signInWith` besides the e-mailed code, which every account
 * has (the server lists it as "email"); anything that is not a list is none.
 */
export function signInMethods(signInWith: unknown): string[] {
  if (!Array.isArray(signInWith)) return [];
  return signInWith.filter((m): m is string => typeof m === 'string' && m !== 'email');
}

export interface DeviceWords {
  /** The Platform's `name`: devices of this platform read "another <deviceWord>". */
  readonly name: string;
  readonly deviceWord: string;
}

/** This device first, then each other device's word once, in the list's order. */
export function syncPlaces(devices: readonly Device[], words: DeviceWords): string[] {
  const places = [`this ${words.deviceWord}`];
  for (const device of devices) {
    if (device.current) continue;
    const word = device.platform === words.name ? `another ${words.deviceWord}` : platformWords(device.platform);
    if (!places.includes(word)) places.push(word);
  }
  return places;
}

export interface SyncFacts {
  readonly sheets: number;
  readonly places: readonly string[];
  readonly synced: boolean;
  readonly pending: number;
  readonly deviceWord: string;
}

/** "12 sheets · this computer, another computer, iPhone · up to date", or what is still to send. */
export function syncDetail(facts: SyncFacts): string {
  const state = facts.synced
    ? 'up to date'
    : facts.pending > 0
      ? `${countText(facts.pending, 'sheet')} waiting to upload`
      : `edits saved on this ${facts.deviceWord}, sent when it’s back`;
  return `${countText(facts.sheets, 'sheet')} · ${facts.places.join(', ')} · ${state}`;
}
