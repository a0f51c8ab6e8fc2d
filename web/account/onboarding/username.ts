// Usernames on the profile step: the guess from a provider's name, the first free one of a
// few candidates, and what the username field keeps of what is typed.
import { api } from '../../sync/client.ts';

export const usernamePattern = /^[a-z0-9_]{3,20}$/;
export const usernameMaxLength = 20;

/** Lower case, only a–z, 0–9 and "_", at most 20 of them. */
export function cleanUsername(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9_]/g, '')
    .slice(0, usernameMaxLength);
}

/** A username made of a person's name ("Zoë Ray" → "zoeray"), or null when fewer than 3 characters remain. */
export function usernameFromName(name: string): string | null {
  const username = cleanUsername(name.normalize('NFKD'));
  return username.length >= 3 ? username : null;
}

/** The candidates after the base: its first 18 characters and a number from 10 to 99. */
export function usernameVariant(base: string, random: () => number = Math.random): string {
  return base.slice(0, usernameMaxLength - 2) + String(10 + Math.floor(random() * 90));
}

/** How many variants are asked after the base itself. */
export const usernameVariants = 4;

/**
 * The first available of the base and four variants, asked one after the other (a failed
 * question counts as taken); null when all five are taken.
 */
export async function findFreeUsername(
  base: string,
  available: (name: string) => Promise<boolean> = async (name) => (await api.usernameAvailable(name)).available,
  random: () => number = Math.random,
): Promise<string | null> {
  for (let k = 0; k <= usernameVariants; k++) {
    const candidate = k === 0 ? base : usernameVariant(base, random);
    const free = await available(candidate).catch(() => false);
    if (free) return candidate;
  }
  return null;
}
