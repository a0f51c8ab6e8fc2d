// The host's native commands with their named arguments, as the Platform members call
// them. A failure rejects with the host's error text, a plain string, passed on unchanged.
import { invoke } from './bridge.ts';

/** The computer's name as the user set it. */
export const deviceName = (): Promise<string> => invoke<string>('device_name');

/** The sign-in token in the system's secret store. */
export const token = {
  read: (): Promise<string | null> => invoke<string | null>('token_get'),
  save: (token: string): Promise<void> => invoke<void>('token_set', { token }),
  clear: (): Promise<void> => invoke<void>('token_clear'),
};

/** The copy of the lock PIN in the system's secret store. */
export const pinCopy = {
  read: (): Promise<string | null> => invoke<string | null>('pin_copy_get'),
  save: (value: string): Promise<void> => invoke<void>('pin_copy_set', { value }),
  clear: (): Promise<void> => invoke<void>('pin_copy_clear'),
};

/** Whether the device's owner check (fingerprint) can run. */
export const canUnlock = (): Promise<boolean> => invoke<boolean>('touch_id_available');

/** Runs the device's owner check with a reason text; whether the owner passed. */
export const unlock = (reason: string): Promise<boolean> => invoke<boolean>('touch_id', { reason });

export const push = {
  register: (): Promise<void> => invoke<void>('push_register'),
  permission: (): Promise<'on' | 'off' | 'unasked'> => invoke<'on' | 'off' | 'unasked'>('push_permission'),
  openSettings: (): Promise<void> => invoke<void>('open_notification_settings'),
};

/** The web sign-in sheet: the callback URL, or null when the user cancelled. */
export const authSession = (url: string, scheme: string): Promise<string | null> =>
  invoke<string | null>('auth_session', { url, scheme });

/** Prints the print window labelled `label`. */
export const printWindow = (label: string): Promise<void> => invoke<void>('print_window', { label });

/** Writes the PDF of the print window labelled `label` to `path`. */
export const savePdf = (label: string, path: string): Promise<void> => invoke<void>('save_pdf', { label, path });
