// What a sign-in window does on the test identity provider's pages, for Node tests: opens the
// page, fills in fields, presses a button, then follows redirects and Apple's self-posting form
// until a redirect into the callback scheme, whose address it answers. No script of the pages
// runs; their forms are submitted as a browser submits them.
import { JSDOM } from 'jsdom';
import { type idpButtons } from './idp.ts';

export type IdpButton = keyof typeof idpButtons;

export interface PressOptions {
  /** Values typed into the page's fields before pressing (a box: true ticks it, false unticks it). */
  fields?: Record<string, string | boolean>;
  /** Maps an address before it is requested: a test's stand-in for the names a proxy serves. */
  route?: (url: string) => string;
}

const maxSteps = 10;

/** Opens the sign-in page at `url`, presses `button` and answers the URL of the redirect into `scheme`. */
export async function pressOnSignInPage(
  url: string,
  scheme: string,
  button: IdpButton,
  opts: PressOptions = {},
): Promise<string> {
  const route = opts.route ?? ((u: string) => u);
  let current = url;
  let response = await fetch(route(current), { redirect: 'manual' });
  let pressed = false;
  for (let step = 0; step < maxSteps; step++) {
    if (response.status >= 300 && response.status < 400) {
      const location = response.headers.get('location') ?? '';
      if (location.startsWith(`${scheme}:`)) return location;
      current = new URL(location, current).href;
      response = await fetch(route(current), { redirect: 'manual' });
      continue;
    }
    const text = await response.text();
    if (response.status !== 200 || !/^text\/html\b/i.test(response.headers.get('content-type') ?? ''))
      throw new Error(`the sign-in page answered ${response.status}: ${text.slice(0, 200)}`);
    const document = new JSDOM(text, { url: current }).window.document;
    let form: HTMLFormElement;
    let submitter: HTMLButtonElement | undefined;
    if (!pressed) {
      submitter = [...document.querySelectorAll('form button')].find((b) => b.textContent?.trim() === button) as
        HTMLButtonElement | undefined;
      if (!submitter) throw new Error(`the sign-in page has no button "${button}"`);
      form = submitter.form!;
      fill(form, opts.fields ?? {});
      pressed = true;
    } else {
      // A page that posts itself on (Apple's form_post): what its script does.
      const first = document.forms[0];
      if (!first) throw new Error(`the sign-in ended on a page without a form: ${text.slice(0, 200)}`);
      form = first;
    }
    const body = formData(form, submitter);
    const action = form.action || current;
    current = action;
    response = await fetch(route(action), {
      method: (form.method || 'get').toUpperCase(),
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
      body: body.toString(),
      redirect: 'manual',
    });
  }
  throw new Error(`the sign-in did not reach "${scheme}:" in ${maxSteps} steps`);
}

function fill(form: HTMLFormElement, fields: Record<string, string | boolean>): void {
  for (const [name, value] of Object.entries(fields)) {
    const input = form.elements.namedItem(name) as HTMLInputElement | null;
    if (!input) throw new Error(`the sign-in page has no field "${name}"`);
    if (input.type === 'checkbox') input.checked = value === true;
    else input.value = String(value);
  }
}

/** The form's successful controls, then the pressed button, as a browser encodes them. */
function formData(form: HTMLFormElement, submitter: HTMLButtonElement | undefined): URLSearchParams {
  const data = new URLSearchParams();
  for (const el of [...form.elements] as HTMLInputElement[]) {
    if (!el.name || el.disabled || el.tagName === 'BUTTON') continue;
    if ((el.type === 'checkbox' || el.type === 'radio') && !el.checked) continue;
    data.append(el.name, el.value);
  }
  if (submitter?.name) data.append(submitter.name, submitter.value);
  return data;
}
