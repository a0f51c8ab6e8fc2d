// Copying text to the clipboard through the page's Platform.
import { platform } from '../platform/holder.ts';

/** The Platform member used here. */
export interface ClipboardPlatform {
  copyText(text: string): Promise<void>;
}

/** Puts plain text on the clipboard; the Platform's failure reaches the caller unchanged. */
export async function copyToClipboard(text: string): Promise<void> {
  await platform<ClipboardPlatform>().copyText(text);
}
