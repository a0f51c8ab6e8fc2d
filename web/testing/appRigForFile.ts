// The hooks of a browser test file of the app: one rig (local server, identity provider, dev
// server and Chromium) for the whole file.
import { afterAll, beforeAll, beforeEach } from 'vitest';
import { startAppRig, type AppRig } from './rig.ts';

export interface AppRigForFileOptions {
  /** Before each test, no server faults set and no requests recorded (the default). */
  clear?: boolean;
}

/**
 * The file's rig: started before the file's own `beforeAll` hooks (call this above them) and
 * stopped after its `afterAll` hooks (Vitest runs those last to first). The object reads
 * through to the running rig, from the first hook to the last.
 */
export function appRigForFile(options: AppRigForFileOptions = {}): AppRig {
  let running: AppRig | undefined;
  const current = (): AppRig => {
    if (!running) throw new Error('the rig runs only while the file’s hooks and tests do');
    return running;
  };
  beforeAll(async () => {
    running = await startAppRig();
  });
  afterAll(async () => {
    await running?.stop();
    running = undefined;
  });
  if (options.clear !== false) {
    beforeEach(async () => {
      await current().control.clearFaults();
      await current().control.clearRequests();
    });
  }
  return new Proxy({} as AppRig, {
    get: (_target, key) => Reflect.get(current(), key),
  });
}
