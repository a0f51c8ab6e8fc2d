// Lets the server client, the cache and the session show their failures as error toasts.
import { setSyncServices } from '../sync/services.ts';
import { showToast } from './toast.tsx';

/** Called once at start-up. */
export function installSyncToasts(): void {
  setSyncServices({ errorToast: (text) => void showToast.error(text) });
}
