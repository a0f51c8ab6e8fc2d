// The lock PIN's salted hash: PBKDF2 with HMAC-SHA-256 over the PIN's UTF-8 bytes, 600,000
// iterations, 256 bits, through the web view's WebCrypto.

export const pinHashIterations = 600_000;

function saltBytes(saltHex: string): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(Math.floor(saltHex.length / 2));
  for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(saltHex.slice(2 * i, 2 * i + 2), 16);
  return bytes;
}

/** The 32 bytes of the PIN's hash with the salt given as hexadecimal digits. */
export async function hashPin(pin: string, saltHex: string): Promise<Uint8Array> {
  const key = await crypto.subtle.importKey('raw', new TextEncoder().encode(pin), 'PBKDF2', false, ['deriveBits']);
  const bits = await crypto.subtle.deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt: saltBytes(saltHex), iterations: pinHashIterations },
    key,
    256,
  );
  return new Uint8Array(bits);
}

/** Each byte as two lower-case hexadecimal digits, in order. */
export function toHex(bytes: Uint8Array): string {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}
