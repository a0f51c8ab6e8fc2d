// Addresses the About part opens in the system browser; settings of the build.
export { productSite } from '../signin/settings.ts';

/** The maker's product-family site, behind its wordmark. */
export const makerSite = 'https://yuxo.com';
