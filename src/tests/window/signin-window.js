// The web sign-in window against a stand-in provider on loopback (ARGS.base): callbacks by
// redirect and by script, a window the case closes, a sign-in that replaces an open one, and
// the addresses and schemes refused before any window opens.
const base = ARGS.base;
const page = (id, then) => `${base}/page?id=${id}&then=${encodeURIComponent(then)}`;
const redirect = (to) => `${base}/redirect?to=${encodeURIComponent(to)}`;
const seen = async (id) => {
  while (!(await (await fetch(`${base}/seen/${id}`)).json()).seen) await sleep(50);
};
localStorage.setItem("vorlin.appOnly", "the app's own");
const out = {};
out.redirect = await settle(P.authSession(redirect("com.example.test:/cb?code=c&state=s"), "com.example.test"));
out.script = await settle(P.authSession(page("first", "go:vorlin://auth/cb?state=s&code=c"), "vorlin"));
out.again = await settle(P.authSession(page("second", "go:vorlin://auth/cb?state=s2&code=c2"), "VorLin"));
out.closed = await settle(P.authSession(page("closed", "wait"), "vorlin"));
const first = settle(P.authSession(page("pending", "wait"), "vorlin"));
await seen("pending");
out.replacing = await settle(P.authSession(redirect("vorlin://auth/cb?state=t&code=d"), "vorlin"));
out.replaced = await first;
out.notUrl = [await settle(P.authSession("::", "vorlin")), await settle(P.authSession("file:///etc/passwd", "vorlin"))];
out.badScheme = [];
for (const scheme of ["", "https", "a b"]) out.badScheme.push(await settle(P.authSession(redirect("vorlin://x"), scheme)));
return out;
