// The shell's updater and restart, as the Platform's updates use them.
import { operate } from '../bridge.ts';

interface FoundUpdate {
  id: string;
  version: string;
}

/** Looks for a newer version; downloads and installs one at once: its version, or null. */
export async function check(): Promise<string | null> {
  const found = await operate<FoundUpdate | null>('updater:check');
  if (!found) return null;
  await operate('updater:download-and-install', { id: found.id });
  return found.version;
}

/** Starts the app again, into the installed version. */
export async function relaunch(): Promise<void> {
  await operate('process:restart');
}
