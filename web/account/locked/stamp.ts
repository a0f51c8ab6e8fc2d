// The last unlock code e-mailed from this device: the address and the time only (never the
// code), in local storage so every window and a reload see it, for nine minutes.

export const unlockCodeKey = 'vorlin.unlockCode';
/** How long a sent code counts, in milliseconds. */
export const unlockCodeWindow = 540_000;

interface Stamp {
  email: string;
  at: number;
}

export const UnlockCodeStamp = {
  /** When a code was last sent to this address, if within the window; none otherwise or on any failure. */
  read(email: string, now: number = Date.now()): number | undefined {
    try {
      const text = localStorage.getItem(unlockCodeKey);
      if (text === null) return undefined;
      const stamp = JSON.parse(text) as Partial<Stamp> | null;
      if (stamp === null || typeof stamp !== 'object') return undefined;
      if (stamp.email !== email || typeof stamp.at !== 'number' || !Number.isFinite(stamp.at)) return undefined;
      return now - stamp.at < unlockCodeWindow ? stamp.at : undefined;
    } catch {
      return undefined;
    }
  },

  /** Stores the address and time of a send; none removes the stamp. Storage failures are ignored. */
  write(email: string, time: number | undefined): void {
    try {
      if (time === undefined) localStorage.removeItem(unlockCodeKey);
      else localStorage.setItem(unlockCodeKey, JSON.stringify({ email, at: time } satisfies Stamp));
    } catch {
      // Without storage, other windows just don't learn of the code.
    }
  },
};
