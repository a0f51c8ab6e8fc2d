// The sign-in settings of a test build: the local test identity provider under "/idp" and the
// local server's Apple return page under "/api", both at one origin (the end-to-end rig serves
// the page and proxies both there; Node tests route that origin to each server themselves; in
// the desktop app, whose pages are not at a web origin, the origin of the build's server, where
// the host's window tests serve both). Only a test build loads this file, in place of
// ../settings.ts.
import { serverApiBase } from '../../../platform/settings.ts';
import { appleReturnPath, testAppleServiceId, testGoogleClientId, testIdpPath } from './identity.ts';

function pageOrigin(): string {
  const origin = (globalThis as { location?: { origin?: string } }).location?.origin;
  if (typeof origin !== 'string') return 'http://localhost';
  return /^https?:\/\//.test(origin) ? origin : new URL(serverApiBase).origin;
}

/** The origin the test build reaches the provider and the server at. */
export const testOrigin = pageOrigin();
const idp = testOrigin + testIdpPath;

export const releaseApplicationId = 'com.yuxo.vorlin';
export const appleServiceId = testAppleServiceId;
export const appleReturnUrl = `${testOrigin}/api${appleReturnPath}`;
export const googleClientIds: Readonly<Record<string, string>> = {
  'com.yuxo.vorlin': testGoogleClientId,
  // Not known to the test provider: signing in with either fails.
  'com.yuxo.vorlin.dev': '100000000002-vorlintestdev.apps.googleusercontent.com',
  'com.yuxo.vorlin.preview': '100000000003-vorlintestpreview.apps.googleusercontent.com',
};
export const appleAuthorizeEndpoint = `${idp}/apple/auth/authorize`;
export const googleAuthorizeEndpoint = `${idp}/google/o/oauth2/v2/auth`;
export const googleTokenEndpoint = `${idp}/google/token`;
export const productSite = 'https://vorlin.yuxo.com';
