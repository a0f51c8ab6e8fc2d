// The shell's opener for addresses, as the Platform's openExternal uses it.
import { operate } from '../bridge.ts';

/** Opens the address with the system's default handler; a refusal or failure is ignored. */
export async function openExternal(url: string): Promise<void> {
  await operate('opener:open-url', { url }).catch(() => {});
}
