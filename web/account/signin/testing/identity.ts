// The local test identity provider's registration, in one place for the provider
// (server/src/testing/idp.ts), the test-mode server that trusts it, and the test build's
// sign-in settings: the Apple services identifier and Google client id it knows, the issuers
// it signs its ID tokens as, and the path it serves under.

/** Every address of the provider starts with this path ("/idp/apple/…", "/idp/google/…"). */
export const testIdpPath = '/idp';

export const testAppleServiceId = 'com.yuxo.vorlin.test-signin';
export const testGoogleClientId = '100000000001-vorlintest.apps.googleusercontent.com';

export const testAppleIssuer = 'https://appleid.idp.test';
export const testGoogleIssuer = 'https://accounts.idp.test';

/** The Apple return page under the server's "/api". */
export const appleReturnPath = '/auth/apple/return';
