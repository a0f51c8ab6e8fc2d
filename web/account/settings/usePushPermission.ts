// Whether the system lets Vorlin show notifications: asked when the pane is first drawn and
// again every time the window gets the focus, so coming back from the system's settings shows
// the new answer. It reads "on" until the first answer; a failed question keeps the last one.
import { useCallback, useEffect, useState } from 'react';
import { platform } from '../../platform/holder.ts';
import type { Platform } from '../../platform/types.ts';

export type PushPermission = 'on' | 'off' | 'unasked';

export function usePushPermission(): { permission: PushPermission; ask: () => void } {
  const [permission, setPermission] = useState<PushPermission>('on');
  const ask = useCallback(() => {
    platform<Platform>()
      .push.permission()
      .then(
        (answer) => setPermission(answer),
        () => {
          // The last answer stays.
        },
      );
  }, []);
  useEffect(() => {
    ask();
    window.addEventListener('focus', ask);
    return () => window.removeEventListener('focus', ask);
  }, [ask]);
  return { permission, ask };
}
