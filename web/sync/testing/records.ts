// Records of the server for tests of the screens.
import type { Me } from '../types.ts';

/** The signed-in user's record: with or without a username, with or without saved preferences. */
export function meRecord(username: string | null, preference: boolean): Me {
  return {
    user: { id: 'u1', name: 'Ann', username, email: 'ann@example.org', avatarUrl: null, avatarColor: null },
    preference: preference ? ({ currency: 'CAD' } as NonNullable<Me['preference']>) : null,
    hasLockPin: false,
    lockPinUpdatedAt: null,
    signInWith: 'email',
  };
}
