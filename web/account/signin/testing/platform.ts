// Test support for Node: the page's test Platform with a sign-in sheet over the local test
// identity provider. Its authSession opens the page at the address, presses the button the test
// queued, and answers the address of the redirect into the callback scheme (null for a sheet
// the test closed). The test build's origin is routed to the two servers: "/api" to the local
// server, "/idp" to the provider.
import type { RunningServer } from '../../../../server/src/server.ts';
import type { TestIdp } from '../../../../server/src/testing/idp.ts';
import { installTestPlatform, type TestPlatform } from '../../../sync/testing/harness.ts';
import { testIdpPath } from './identity.ts';
import { pressOnSheet, type SheetStep } from './sheetStep.ts';
import { testOrigin } from './settings.ts';

export type { SheetStep };

export interface SignInTestPlatform extends TestPlatform {
  authSession(url: string, scheme: string): Promise<string | null>;
  /** The steps of the next sheets, one per sheet; an empty queue presses Continue. */
  sheet: SheetStep[];
  /** Every sheet opened: its address and callback scheme. */
  opened: Array<{ url: string; scheme: string }>;
  /** Every address the Platform sent to or opened, as the caller named it. */
  sent: string[];
}

export function installSignInTestPlatform(server: RunningServer, idp: TestIdp): SignInTestPlatform {
  const route = (url: string): string => {
    if (url.startsWith(`${testOrigin}/api/`)) return server.url + url.slice(testOrigin.length);
    if (url.startsWith(`${testOrigin}${testIdpPath}/`)) return idp.url + url.slice(testOrigin.length);
    return url;
  };
  const base = installTestPlatform(server.apiBase);
  const send = base.send.bind(base);
  const p = base as SignInTestPlatform;
  p.sheet = [];
  p.opened = [];
  p.sent = [];
  p.send = (url, options) => {
    p.sent.push(url);
    return send(route(url), options);
  };
  p.authSession = async (url, scheme) => {
    p.opened.push({ url, scheme });
    p.sent.push(url);
    const step = p.sheet.shift() ?? { press: 'Continue' };
    if ('close' in step) return null;
    if ('fail' in step) throw step.fail;
    return pressOnSheet(step, url, scheme, route);
  };
  return p;
}
