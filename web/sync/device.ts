// The "x-yuxo-device" header: which app on which machine is calling.
import type { DeviceInfo } from './types.ts';
import { syncPlatform } from './platform-contract.ts';

export const deviceHeaderName = 'x-yuxo-device';

const loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/** Replaces unpaired surrogates with U+FFFD so the text always has a UTF-8 form. */
export function wellFormed(text: string): string {
  return text.replace(loneSurrogate, '\uFFFD');
}

/** Compact JSON in the key order platform, appVersion, deviceName, percent-encoded. */
export function encodeDeviceInfo(info: DeviceInfo): string {
  const json = JSON.stringify({
    platform: wellFormed(info.platform),
    appVersion: wellFormed(info.appVersion),
    deviceName: wellFormed(info.deviceName),
  });
  // encodeURIComponent keeps exactly A-Z a-z 0-9 - _ . ! ~ * ' ( ) and writes upper-case hex.
  return encodeURIComponent(json);
}

export function deviceHeader(info: DeviceInfo): Record<string, string> {
  return { [deviceHeaderName]: encodeDeviceInfo(info) };
}

let kept: string | undefined;

/** The header value, built from the Platform at the first call and kept for the run. */
export async function deviceHeaderValue(): Promise<string> {
  if (kept !== undefined) return kept;
  const p = syncPlatform();
  const deviceName = await p.deviceName();
  kept = encodeDeviceInfo({ platform: p.name, appVersion: p.appVersion, deviceName });
  return kept;
}

/** Test-only internals. */
export const __test = {
  forget(): void {
    kept = undefined;
  },
};
