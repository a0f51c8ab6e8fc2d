// The shell's clipboard, as the Platform's copyText and copyImage use it.
import { operate } from '../bridge.ts';
import { bytesOf, toBase64 } from '../bytes.ts';

export async function copyText(text: string): Promise<void> {
  await operate('clipboard:write-text', { text });
}

/** Puts the image made from the PNG's bytes on the clipboard. */
export async function copyImage(png: Blob | Uint8Array): Promise<void> {
  await operate('clipboard:write-image', { png: toBase64(await bytesOf(png)) });
}
