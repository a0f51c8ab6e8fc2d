// The page's one Platform object: filled once by startApp, read everywhere else.

export const platformMissingText = "startApp hasn't been given the shell's Platform yet";

let slot: unknown = undefined;
let filled = false;

/** Stores the page's Platform object (called first by startApp). */
export function setPlatform<P>(value: P): void {
  slot = value;
  filled = true;
}

/** The stored Platform object; fails before startApp has stored one. */
export function platform<P = unknown>(): P {
  if (!filled) throw new Error(platformMissingText);
  return slot as P;
}

/** Test-only internals. */
export const __test = {
  clear(): void {
    slot = undefined;
    filled = false;
  },
};
