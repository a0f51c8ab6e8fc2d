// This window's lock PIN service over the page's Platform, and what start-up wires to it.
import { queryClient, queryKeys } from '../../sync/cache.ts';
import { api } from '../../sync/client.ts';
import { setSyncServices } from '../../sync/services.ts';
import type { Me } from '../../sync/types.ts';
import { platform } from '../../platform/holder.ts';
import type { Platform, Unsubscribe } from '../../platform/types.ts';
import { lockAllNow } from '../unlocked.ts';
import { webLocks } from './locks.ts';
import { toHex } from './pinHash.ts';
import { createLockPinService, type LockPinService } from './service.ts';

type LockPlatform = Pick<Platform, 'pinCopy' | 'pinHash' | 'onLockSignal'>;

const saltBytes = 16;

let service: LockPinService | undefined;

/** The window's one service: the server client, the Platform's pinCopy and pinHash. */
export function lockPinService(): LockPinService {
  service ??= createLockPinService({
    api,
    // The Platform is looked up on every call; the keychain is the only place the copy lives.
    store: {
      read: () => platform<LockPlatform>().pinCopy.read(),
      save: (text) => platform<LockPlatform>().pinCopy.save(text),
      clear: () => platform<LockPlatform>().pinCopy.clear(),
    },
    hash: (pin, saltHex) => platform<LockPlatform>().pinHash(pin, saltHex),
    salt: () => toHex(crypto.getRandomValues(new Uint8Array(saltBytes))),
    locks: webLocks(),
  });
  return service;
}

let following: Unsubscribe | undefined;

/** Lets the service follow the user's record: every successful update of ["me"] syncs the copy. */
export function syncLockPinOnMe(): void {
  if (following) return;
  following = queryClient.getQueryCache().subscribe((event) => {
    if (event.type !== 'updated' || event.action.type !== 'success') return;
    if (event.query.queryHash !== meHash) return;
    const me = event.query.state.data as Me | undefined;
    if (me == null) return;
    try {
      lockPinService()
        .sync(me)
        .catch(() => {});
    } catch {
      // No Platform yet: nothing to sync against.
    }
  });
}

const meHash = JSON.stringify(queryKeys.me);

/**
 * Start-up's part for the lock: the host's lock signal locks every sheet this window
 * unlocked, signing out waits for the service to forget its copy, and the copy follows the
 * user's record. Gives the operation that stops listening to the lock signal.
 */
export function installLockPin(): Unsubscribe {
  const stop = platform<LockPlatform>().onLockSignal(lockAllNow);
  setSyncServices({ forgetLockPin: () => lockPinService().forget() });
  syncLockPinOnMe();
  return stop;
}

/** Test-only internals. */
export const __test = {
  reset(): void {
    following?.();
    following = undefined;
    service = undefined;
  },
};
