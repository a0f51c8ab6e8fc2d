// The desktop build's settings, fixed when the front end is built.
import configuration from '../../app-config/vorlin.conf.json';

declare const __VORLIN_API_BASE__: string | undefined;

/** The product server's REST base address. */
export const productApiBase = 'https://vorlin.yuxo.com/api';

/**
 * The server this build talks to: the product server, unless the build was given another
 * (the run command and the tests build against the local server, "http://localhost:8790/api").
 */
export const serverApiBase: string =
  typeof __VORLIN_API_BASE__ === 'string' && __VORLIN_API_BASE__ !== '' ? __VORLIN_API_BASE__ : productApiBase;

/** The build's version: the packaged configuration's. */
export const appVersion: string = configuration.version;

/** The application identifier: the packaged configuration's. */
export const applicationId: string = configuration.identifier;
