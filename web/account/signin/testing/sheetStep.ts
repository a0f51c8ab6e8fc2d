// What the person does in a web sign-in sheet over the local test identity provider, for the
// Node tests' Platform (platform.ts) and the browser rig's sheet (web/testing/rig.ts) alike.
import { pressOnSignInPage, type IdpButton } from '../../../../server/src/testing/idp-driver.ts';

/** What the person does in the next sheet. */
export type SheetStep =
  | {
      press: IdpButton;
      fields?: Record<string, string | boolean>;
      /** Changes the callback address before the sheet answers it (a forged or damaged answer). */
      alter?: (callback: URL) => void;
    }
  | { close: true }
  | { fail: string };

/** Presses the step's button on the provider's page; gives the callback address, altered as told. */
export async function pressOnSheet(
  step: Extract<SheetStep, { press: IdpButton }>,
  url: string,
  scheme: string,
  route: (url: string) => string,
): Promise<string> {
  const callback = await pressOnSignInPage(url, scheme, step.press, { fields: step.fields, route });
  if (!step.alter) return callback;
  const altered = new URL(callback);
  step.alter(altered);
  return altered.href;
}
