"""The shell's window cases: the signed-in app's own shell (its keychain holding the user's
token, against the local server on localhost:8790 in a network namespace of its own) on a
display with a window manager, where a real press on a header's empty space moves the window
and a press on its button does not."""

import json
import os
import shutil
import tempfile
import time
import urllib.error

from device_cases import Keyring
from onboarding_cases import API, LocalServer
from platform_cases import press_and_move, window_place, x_windows_titled
from signed_in import SHELL_TEXT, api, ready_user, store_token
from window_support import check, driver_file, finished, host_env, managed_display, running_host, skip

PRIVATE_NETWORK = {"shell-drag"}

SHEET, READY, DONE = "shellSheet1", "shellDragReady", "shellDragDone"


def wait_for_sheet(token, sheet, timeout=60):
    """The sheet once the page has made it."""
    end = time.monotonic() + timeout
    while True:
        try:
            return api("GET", f"/sheets/{sheet}", token)
        except urllib.error.HTTPError as e:
            check(e.code == 404 and time.monotonic() < end, f"the page never made its sheet {sheet}: {e}")
        time.sleep(0.1)


def case_drag(a):
    if not shutil.which("xdotool"):
        skip("needs xdotool")
    root = tempfile.mkdtemp(prefix="vorlin-window-")
    # Room for the main window (1440 × 900) moved twice, clear of the screen's edges (which
    # hold a window back) and with its header's buttons on screen.
    with managed_display("2560x1600x24") as display, Keyring(root) as keys, LocalServer() as server:
        token, _ = ready_user(server, "window.shell@example.org", "windowshell", SHEET)
        store_token(keys, token)
        driver = driver_file("platform-prelude.js", "app-steps.js", "shell-drag.js",
                             args={"api": API, "ready": READY, "done": DONE, "shellText": SHELL_TEXT})
        with running_host(a.host, host_env(driver, home=root, extra_env={"DISPLAY": display})) as host:
            ready = json.loads(wait_for_sheet(token, READY)["title"])
            moves = []
            if ready["targets"]:
                xid = next(iter(x_windows_titled(display, "Vorlin")), None)
                check(xid is not None, "no main window on the display")
                ratio = ready["ratio"]
                for target in ready["targets"]:
                    for kind in ("space", "button"):
                        start = window_place(display, xid)
                        point = target[kind]
                        press_and_move(display, (start[0] + int(point[0] * ratio), start[1] + int(point[1] * ratio)),
                                       (120, 90))
                        moves.append((target["name"], kind, start, window_place(display, xid)))
            api("POST", "/sheets", token, {"id": DONE, "title": "done"})
            r = finished(host)
    if not r["shell"]:
        skip("the app draws no page inside its shell yet")
    for name, kind, start, end in moves:
        if kind == "space":
            check(end == (start[0] + 120, start[1] + 90), f"a press on the {name} row's empty space moves the "
                  f"window: {start} → {end}")
        else:
            check(end == start, f"a press on the {name} row's button leaves the window where it is: {start} → {end}")
    check(r["pressed"] == [t["name"] for t in ready["targets"]], f"the buttons got their presses: {r['pressed']}")


CASES = {"shell-drag": case_drag}
