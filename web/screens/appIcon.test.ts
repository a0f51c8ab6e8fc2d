import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { appIcon } from './appIcon.ts';

describe('appIcon', () => {
  it('is the 96 × 96 RGBA icon as a PNG data URL', () => {
    const prefix = 'data:image/png;base64,';
    expect(appIcon.startsWith(prefix)).toBe(true);
    const png = Buffer.from(appIcon.slice(prefix.length), 'base64');
    expect(png.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
    expect(png.toString('latin1', 12, 16)).toBe('IHDR');
    // Width, height, bit depth 8, colour type 6 (truecolour with alpha).
    expect([png.readUInt32BE(16), png.readUInt32BE(20), png[24], png[25]]).toEqual([96, 96, 8, 6]);
    expect(png).toEqual(readFileSync(new URL('../../app-config/icons/96x96.png', import.meta.url)));
  });
});
