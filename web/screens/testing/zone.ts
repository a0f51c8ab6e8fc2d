// A fixed local zone for tests of days and times, with the previous one put back after.
import { afterAll } from 'vitest';

/**
 * Sets the zone at once, so that times worked out while the file loads are in it too
 * (call it before them); Node applies a change of TZ to Date and new Intl formatters at once.
 */
export function inZone(zone: string): void {
  const previous = process.env.TZ;
  process.env.TZ = zone;
  afterAll(() => {
    if (previous === undefined) delete process.env.TZ;
    else process.env.TZ = previous;
  });
}
