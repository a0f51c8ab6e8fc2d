"""The sign-in cases of the window tests: the web sign-in window of auth_session against a
stand-in provider on loopback, and Apple and Google sign-in of a test build of the interface
against the local test identity provider and the local server in test mode."""

import os

from print_cases import close_window, wait_for_window
from window_support import HERE, Logging, check, driver_file, finished, host_env, running_host

# Cases that take localhost:8790, each in a network namespace of its own.
PRIVATE_NETWORK = set()

NOT_A_URL = {"ok": False, "type": "string", "error": "not a URL"}
NOT_OPENED = {"ok": False, "type": "string", "error": "the sign-in sheet didn't open"}


def answered(url):
    return {"ok": True, "value": url}


def case_window(a):
    display = os.environ["DISPLAY"]
    with Logging(["node", os.path.join(HERE, "signin-provider.mjs")]) as provider:
        base = provider.wait_for(lambda l: "base" in l)["base"]
        env = host_env(driver_file("platform-prelude.js", "signin-window.js", args={"base": base}))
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
    for name in ("first", "second", "closed", "pending"):
        probe = reports.get(name)
        check(probe is not None, f"the page {name} did not report: {reports}")
        check(probe["messageHandler"] is False and probe["webkit"] == "undefined" and probe["shell"] == "undefined",
              f"{name}: the provider's page reaches the host: {probe}")
        check(probe["stayed"] is True, f"{name}: the page was taken to file: or data: {probe}")
        # Nothing of the app's storage, and nothing of an earlier sign-in's cookie or storage.
        check(probe["storage"] == [] and probe["cookie"] == "", f"{name}: what the page found: {probe}")
        check("sid=provider-session" in probe["cookieSet"], f"{name}: the page could not set its cookie: {probe}")


CASES = {
    "signin-window": case_window,
}
