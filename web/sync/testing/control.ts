// The test-mode control routes of the local server, for Node tests and the browser rig: test
// users, sign-in codes, scripted faults, the first-PIN switch and the request log.
import type { RunningServer } from '../../../server/src/server.ts';
import type { Fault, LoggedRequest } from '../../../server/src/test-controls.ts';
import { controlCaller } from '../../../server/src/test-helpers.ts';

/** The test-mode control routes of the local server. */
export function control(server: RunningServer) {
  const call = controlCaller(server);
  return {
    reset: () => call('POST', '/__test/reset'),
    user: (email: string, name?: string) =>
      call('POST', '/__test/users', name === undefined ? { email } : { email, name }) as Promise<{
        user: { id: string; email: string; name: string };
        token: string;
      }>,
    otp: async (email: string) =>
      ((await call('GET', `/__test/otp?email=${encodeURIComponent(email)}`)) as { code: string }).code,
    fault: (fault: Fault) => call('POST', '/__test/faults', fault),
    clearFaults: () => call('DELETE', '/__test/faults'),
    /** While on, a first lock PIN without an e-mailed code answers "code_required". */
    firstPinNeedsCode: (required: boolean) => call('POST', '/__test/first-pin-code', { required }),
    requests: async (path?: string) => {
      const all = (await call('GET', '/__test/requests')) as LoggedRequest[];
      return path === undefined ? all : all.filter((r) => r.path === path || r.path.startsWith(path + '?'));
    },
    clearRequests: () => call('DELETE', '/__test/requests'),
    /** Saves the sheet's gathered edits as a version now, without the quiet minute: its id, or null. */
    saveVersion: async (sheetId: string) =>
      ((await call('POST', '/__test/versions/save', { sheetId })) as { versionId: string | null }).versionId,
  };
}

export type Control = ReturnType<typeof control>;
