// The window's one pending PIN request: any screen asks for the PIN dialog with requestPin and
// waits for its outcome; PinDialogHost shows the dialog of the pending request.
import { useSyncExternalStore } from 'react';

export type PinMode = 'new' | 'change' | 'reset';

export interface PinRequest {
  mode: PinMode;
  /** The confirming button's text: required for "new", optional for "reset", ignored for "change". */
  action?: string;
  /** Mode "new" only: an e-mailed code the caller already holds, sent with the new PIN. */
  code?: string;
  /** Mode "reset" only: the reset sets the account's first PIN. */
  first?: boolean;
}

export interface PendingPin {
  /** Counts the requests of this window: every request, even one equal to the last, has its own. */
  readonly id: number;
  readonly request: PinRequest;
  /** Ends the request: fails the caller's promise with the error when one is given, else answers the value. */
  settle(value: boolean, error?: unknown): void;
}

let pending: PendingPin | undefined;
let requests = 0;
const listeners = new Set<() => void>();

function tell(): void {
  for (const listener of [...listeners]) listener();
}

/**
 * Shows the PIN dialog for the request: true once the PIN was set or changed, false when the
 * dialog was dismissed or replaced by a newer request; fails when the dialog ends with an error.
 */
export function requestPin(request: PinRequest): Promise<boolean> {
  pending?.settle(false);
  return new Promise<boolean>((resolve, reject) => {
    let settled = false;
    const entry: PendingPin = {
      id: ++requests,
      request,
      settle(value, error) {
        if (settled) return;
        settled = true;
        if (pending === entry) {
          pending = undefined;
          tell();
        }
        if (error !== undefined) reject(error);
        else resolve(value);
      },
    };
    pending = entry;
    tell();
  });
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

const current = () => pending;

/** The pending request, or none; the screen is drawn again whenever that changes. */
export function usePinRequest(): PendingPin | undefined {
  return useSyncExternalStore(subscribe, current, current);
}

/** The pending request now (outside rendering). */
export function pendingPin(): PendingPin | undefined {
  return pending;
}
