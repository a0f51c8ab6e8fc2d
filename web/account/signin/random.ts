// Randomness, digests and encodings of the sign-in flows, all from WebCrypto.

/** 2n lower-case hexadecimal digits of n random bytes from the system's secure source. */
export function randomHex(n: number): string {
  return hex(crypto.getRandomValues(new Uint8Array(n)));
}

/** Lower-case hexadecimal of the bytes. */
export function hex(bytes: Uint8Array): string {
  let out = '';
  for (const byte of bytes) out += byte.toString(16).padStart(2, '0');
  return out;
}

/** Base64 with "+" as "-", "/" as "_" and no trailing "=". */
export function base64url(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/** The SHA-256 digest of a text's UTF-8 bytes. */
export async function sha256(text: string): Promise<Uint8Array> {
  return new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text)));
}

/** A nonce pair: the provider gets `hashed`, our server gets `raw`. */
export interface Nonce {
  /** 32 random bytes in hexadecimal (64 digits). */
  raw: string;
  /** The hexadecimal SHA-256 of raw's characters (64 digits). */
  hashed: string;
}

export async function makeNonce(): Promise<Nonce> {
  const raw = randomHex(32);
  return { raw, hashed: hex(await sha256(raw)) };
}
