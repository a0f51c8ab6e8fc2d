// Apple and Google sign-in through the welcome page's own buttons, against the local test
// identity provider and the local server behind localhost:8790 (signin-servers.ts): each
// provider's "Wrong state" first, then a real sign-in, signed out again in between. The
// window driver tells the sign-in state and hints, and signs out.
const press = (button) => P.send(`${server}/__press/${encodeURIComponent(button)}`, { method: "POST", headers: {} });

// The welcome page's own button for the provider: pressed, the flow runs while it reads
// "Signing in…"; then the sign-in state and what the page shows.
const buttonNamed = (text) => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === text);
const busy = () => Boolean(buttonNamed("Signing in\u2026"));
async function continueWith(provider) {
  const name = provider === "google" ? "Continue with Google" : "Continue with Apple";
  if (!(await until(() => buttonNamed(name) && !buttonNamed(name).disabled, 20000)))
    return { failed: `no ${name} button on ${location.hash}` };
  buttonNamed(name).click();
  if (!(await until(busy, 5000))) return { failed: `${name} did not start` };
  if (!(await until(() => !busy(), 30000))) return { failed: `${name} did not end` };
  await until(() => D.authState() !== "signedOut" || document.querySelector('[role="alert"]'), 5000);
  const alert = document.querySelector('[role="alert"]');
  return { state: D.authState(), shown: alert ? alert.textContent : null, hints: D.getSignInHints() };
}

// What is kept on the device, and who the server says is signed in (no secret is reported):
// the keys of local and session storage that were not there before the attempt (the
// interface's own device state, such as the look, is there from its start).
const storageKeys = () => ({ local: Object.keys(localStorage), session: Object.keys(sessionStorage) });
async function kept(before) {
  const token = await P.token.read();
  let user = null;
  if (token) {
    const answer = await P.send(`${P.apiBase}/me`, { method: "GET", headers: { authorization: `Bearer ${token}` } });
    const me = await answer.json();
    user = { email: me.user.email, signInWith: me.signInWith };
  }
  return {
    token: token !== null,
    user,
    storage: Object.keys(localStorage).filter((k) => !before.local.includes(k)).sort(),
    session: Object.keys(sessionStorage).filter((k) => !before.session.includes(k)).sort(),
  };
}

// One attempt and what it left.
async function attempt(provider) {
  const before = storageKeys();
  const outcome = await continueWith(provider);
  return { ...outcome, kept: await kept(before) };
}

const out = {};
for (const provider of ["google", "apple"]) {
  await press("Wrong state");
  out[`${provider}WrongState`] = await attempt(provider);
}
out.google = await attempt("google");
await D.endSession();
out.signedOut = await kept(storageKeys());
out.apple = await attempt("apple");
return out;
