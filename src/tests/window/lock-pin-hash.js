// The lock PIN's pieces in the real web view: the Web Lock that every read–change–write of
// the PIN copy runs under, and the Platform's PIN hash (WebCrypto PBKDF2).
const name = "vorlin-pin-copy";
const locks = {
  present: typeof navigator.locks === "object" && typeof navigator.locks?.request === "function",
};
if (locks.present) {
  // While one holder has it, an ifAvailable request gets none; after, it gets the lock.
  locks.whileHeld = await navigator.locks.request(name, async (held) =>
    navigator.locks.request(name, { ifAvailable: true }, async (other) => ({ held: held?.name ?? null, other })),
  );
  locks.after = await navigator.locks.request(name, { ifAvailable: true }, async (lock) => lock?.name ?? null);
}
const hashes = [];
for (const [pin, salt] of ARGS.pairs) hashes.push(await settle(P.pinHash(pin, salt)));
return { platform: P !== null, locks, hashes };
