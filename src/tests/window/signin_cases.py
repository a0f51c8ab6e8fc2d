"""The sign-in cases of the window tests: the web sign-in window of auth_session against a
stand-in provider on loopback, and Apple and Google sign-in of a test build of the interface
against the local test identity provider and the local server in test mode."""

import os
import tempfile

from device_cases import Keyring, items
from platform_cases import recording_handler
from print_cases import close_window, wait_for_window
from window_support import HERE, Logging, check, driven, driver_file, finished, host_env, running_host

# Cases that take localhost:8790, each in a network namespace of its own.
PRIVATE_NETWORK = {"signin-providers"}

NETWORK_SENTENCE = "Can\u2019t reach Vorlin. Check your connection."

NOT_A_URL = {"ok": False, "type": "string", "error": "not a URL"}
NOT_OPENED = {"ok": False, "type": "string", "error": "the sign-in sheet didn't open"}


def answered(url):
    return {"ok": True, "value": url}


def case_window(a):
    display = os.environ["DISPLAY"]
    root = tempfile.mkdtemp(prefix="vorlin-window-")
    # The desktop's handler of the callback schemes: a callback must never reach it.
    handed, config = recording_handler(root, ["x-scheme-handler/vorlin", "x-scheme-handler/com.example.test"])
    with Logging(["node", os.path.join(HERE, "signin-provider.mjs")]) as provider:
        base = provider.wait_for(lambda l: "base" in l)["base"]
        env = host_env(driver_file("platform-prelude.js", "signin-window.js", args={"base": base}), home=root,
                       extra_env={"XDG_CONFIG_HOME": config})
        with running_host(a.host, env) as host:
            provider.wait_for(lambda l: l.get("report") == "closed")
            # The title shows where the page is.
            window = wait_for_window(display, base.removeprefix("http://"))
            close_window(display, window)
            r = finished(host)
        reports = {l["report"]: l["value"] for l in provider.logged(lambda l: "report" in l)}
    check(r["redirect"] == answered("com.example.test:/cb?code=c&state=s"), f"a 302 into the scheme: {r['redirect']}")
    check(r["script"] == answered("vorlin://auth/cb?state=s&code=c"), f"a script's navigation: {r['script']}")
    check(r["again"] == answered("vorlin://auth/cb?state=s2&code=c2"), f"the scheme in other capitals: {r['again']}")
    check(r["closed"] == answered(None), f"a window the user closed: {r['closed']}")
    check(r["replaced"] == answered(None) and r["replacing"] == answered("vorlin://auth/cb?state=t&code=d"),
          f"a second sign-in while one is open: {r['replaced']} {r['replacing']}")
    check(r["notUrl"] == [NOT_A_URL] * 2, f"addresses that are no web address: {r['notUrl']}")
    check(r["badScheme"] == [NOT_OPENED] * 3, f"schemes that are no callback scheme: {r['badScheme']}")
    check(not wait_for_window(display, base.removeprefix("http://"), present=False), "a sign-in window stayed")
    check(not os.path.exists(handed), "a callback reached the desktop's handler of its scheme")
    for name in ("first", "second", "closed", "pending"):
        probe = reports.get(name)
        check(probe is not None, f"the page {name} did not report: {reports}")
        check(probe["messageHandler"] is False and probe["webkit"] == "undefined" and probe["shell"] == "undefined",
              f"{name}: the provider's page reaches the host: {probe}")
        check(probe["stayed"] is True, f"{name}: the page was taken to file: or data: {probe}")
        # Nothing of the app's storage, and nothing of an earlier sign-in's cookie or storage.
        check(probe["storage"] == [] and probe["cookie"] == "", f"{name}: what the page found: {probe}")
        check("sid=provider-session" in probe["cookieSet"], f"{name}: the page could not set its cookie: {probe}")


def case_providers(a):
    root = tempfile.mkdtemp(prefix="vorlin-window-")
    with Keyring(root) as keys, \
            Logging(["node", "--import", "tsx", os.path.join(HERE, "signin-servers.ts")]) as servers:
        r = driven(a.host, driver_file("platform-prelude.js", "window-driver-prelude.js", "signin-providers.js"), home=root)
        exchanges = servers.logged(lambda l: "exchange" in l)
        social = servers.logged(lambda l: "social" in l)
        stored = items(keys.env)
    for provider in ("google", "apple"):
        wrong = r[f"{provider}WrongState"]
        check(wrong.get("state") == "signedOut" and wrong["shown"] == NETWORK_SENTENCE,
              f"{provider}: an answer with another state shows the network sentence: {wrong}")
        check(wrong["kept"] == {"token": False, "user": None, "storage": [], "session": []},
              f"{provider}: nothing may be kept after the wrong state: {wrong['kept']}")
    google, apple = r["google"], r["apple"]
    check(google.get("state") == "signedIn" and google["shown"] is None and google["kept"]["token"],
          f"Google: signed in: {google}")
    check(google["kept"]["user"] == {"email": "zoe@example.org", "signInWith": ["google"]}, f"Google: {google}")
    check(google["hints"]["name"] == "Zo\u00eb Ray" and google["hints"]["picture"].startswith("http://localhost:8790/idp/"),
          f"Google's hints: {google['hints']}")
    check(r["signedOut"]["token"] is False, f"signed out again: {r['signedOut']}")
    check(apple.get("state") == "signedIn" and apple["shown"] is None and apple["kept"]["user"] == {"email": "ann@example.org", "signInWith": ["apple"]},
          f"Apple: signed in: {apple}")
    check(apple["hints"] == {"name": "Ann Example"}, f"Apple's hints: {apple['hints']}")
    # Google's code was exchanged once, with the verifier behind the page's S256 challenge;
    # no answer with another state reached the server.
    check(exchanges == [{"exchange": {"status": 200, "s256": True}}], f"the code exchanges: {exchanges}")
    check(social == [{"social": 200}, {"social": 200}], f"the social sign-ins the server got: {social}")
    check([label for label, _, _ in stored] == ["Vorlin sign-in token"], f"the keychain: {stored}")


CASES = {
    "signin-window": case_window,
    "signin-providers": case_providers,
}
