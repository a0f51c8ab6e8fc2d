"""The settings window case: About's update check in the real web view of a copy installed
in a temporary prefix, against the stand-in release feed and key of the updater's own case."""

import hashlib
import os
import shutil
import tempfile

import platform_cases
from window_support import StandIn, check, driver_file, host_env, running_host, skip

PRIVATE_NETWORK = {"settings-update"}


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def case_update(a):
    if not shutil.which("minisign"):
        skip("needs minisign")
    root = tempfile.mkdtemp(prefix="vorlin-window-")
    _, program = platform_cases.install_copy(a, root)
    original = sha256(program)
    feed, key, _ = platform_cases.update_feed(root, program)
    mark = os.path.join(root, "relaunched.txt")
    env = host_env(driver_file("platform-prelude.js", "app-frame.js", "settings-update.js"), home=root,
                   extra_env={"VORLIN_TEST_UPDATE_FEED": "http://localhost:8790/vorlin/latest.json",
                              "VORLIN_TEST_UPDATE_KEY": key, "VORLIN_UPDATE_MARK": mark})
    with StandIn(files=feed, installed=program) as server, running_host(program, env) as host:
        try:
            r = server.report("about", timeout=100)
        except BaseException:
            host.kill()
            out, err = host.communicate()
            print(f"the host's output: {out[-3000:]}\n{err[-3000:]}")
            raise
        _, err = host.communicate(timeout=60)
    check(r["opened"], f"the settings dialog did not open: {r}")
    version = "Version 0.1.14"
    check(r["idle"] == {"row": [version, "Vorlin checks by itself every few hours", "Check for updates"],
                        "footer": "Vorlin 0.1.14"}, f"About before a check: {r['idle']}")
    other = r["other-key"]
    check(other["row"][:2] == [version, "Couldn’t check: try again when you’re online"]
          and other["footer"] == "Vorlin 0.1.14 · Couldn’t check for updates", f"another key's package: {other}")
    check(other["installed"] == original, "a package signed with another key replaced the program")
    older = r["older"]
    check(older["row"][:2] == [version, "You have the latest version"]
          and older["footer"] == "Vorlin 0.1.14 · Up to date" and older["installed"] == original,
          f"an older version: {older}")
    good = r["good"]
    check(good["row"] == [version, "Vorlin 0.1.15 is ready: it opens with the next launch", "Restart"],
          f"the good package: {good}")
    check(good["footer"] == "Vorlin 0.1.14 · 0.1.15 ready, restart", f"the line under the navigation: {good}")
    check(good["installed"] == sha256(os.path.join(feed, "pkg-good.bin")), "the good package is not what is installed")
    check(r["toasts"] == [], f"About's check shows no toast of its own: {r['toasts']}")
    check(host.returncode == 0, f"the relaunched program's status: {host.returncode} {err}")
    with open(mark) as f:
        check(f.read() == "relaunched with 0 arguments\n", "the line's button must relaunch into the new program")


CASES = {"settings-update": case_update}
