// The user-name guess from an e-mail address that the profile step starts with.

/** Apple's private e-mail relay: its addresses say nothing about the person. */
const appleRelayDomain = 'privaterelay.appleid.com';

/** The part before the first "@", lower case, a-z, 0-9 and "_" only, at most 20 of them; "" for a relay address. */
export function usernameFromEmail(address: string): string {
  if (address.toLowerCase().endsWith(`@${appleRelayDomain}`)) return '';
  const local = address.split('@', 1)[0]!;
  return local
    .toLowerCase()
    .replace(/[^a-z0-9_]/g, '')
    .slice(0, 20);
}
