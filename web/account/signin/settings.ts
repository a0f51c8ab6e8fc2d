// Where Apple and Google sign-in go, fixed when the app is built. A test build
// (`vite build --mode test`) replaces this module with testing/settings.ts, which names the
// local test identity provider; a release build never contains that file, and nothing at run
// time can point its sign-in pages or its code exchange anywhere else.

/** The release build's application identifier: every build signs in with its Google client id. */
export const releaseApplicationId = 'com.yuxo.vorlin';

/** Apple's services identifier of the app, sent as client_id. */
export const appleServiceId = 'com.yuxo.vorlin.signin';

/** The product server's page that receives Apple's form post. */
export const appleReturnUrl = 'https://vorlin.yuxo.com/api/auth/apple/return';

/** The Google OAuth client id of each application identifier (release, development, preview). */
export const googleClientIds: Readonly<Record<string, string>> = {
  'com.yuxo.vorlin': '731906348215-k2q8v0d4mvr6e1tqg5ob9wz3jc7nxs1f.apps.googleusercontent.com',
  'com.yuxo.vorlin.dev': '731906348215-u7h3m2ta9pq0vle4c8rd6ib1wkyg5zno.apps.googleusercontent.com',
  'com.yuxo.vorlin.preview': '731906348215-e9c1x5lrb3yw7go2qn8hjt0dvk4m6spa.apps.googleusercontent.com',
};

/** Apple's authorization page. */
export const appleAuthorizeEndpoint = 'https://appleid.apple.com/auth/authorize';

/** Google's OAuth 2 authorization page and token endpoint. */
export const googleAuthorizeEndpoint = 'https://accounts.google.com/o/oauth2/v2/auth';
export const googleTokenEndpoint = 'https://oauth2.googleapis.com/token';

/** The product's web site, with its "/terms" and "/privacy" pages. */
export const productSite = 'https://vorlin.yuxo.com';
