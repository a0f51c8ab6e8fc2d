"""The device cases of the window tests: a real page drives its own Platform's keychain,
fingerprint and notification members against real or stand-in system services on buses of
the case's own: gnome-keyring's Secret Service on the session bus, a stand-in fprintd on a
second bus that the host takes for its system bus, a stand-in notification server, GNOME's
per-application switch in a keyfile settings backend."""

import contextlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from platform_cases import install_copy
from window_support import (APP_ID, HERE, Logging, StandIn, check, fail, driver_file, driven, finished, host_env,
                            private_bus, running_host, skip)

NO_SERVICE = "The name org.freedesktop.secrets was not provided by any .service files"
PROMPT = "Touch the fingerprint reader to "
CLOSED = "receiving on a closed channel"
PUSH_FAILED = "push registration failed: vorlin-push 1: remote notifications are not available on this system"

# Cases whose stand-in server takes localhost:8790 run in a network namespace of their own.
PRIVATE_NETWORK = {"device-push-register"}


def calls(a, steps, **kw):
    """Runs the host with a driver making `steps` (see device-calls.js); their outcomes."""
    return driven(kw.pop("program", a.host), driver_file("platform-prelude.js", "device-calls.js",
                                                         args={"calls": steps}), **kw)


def daemon(kind, bus, *args):
    return Logging([sys.executable, os.path.join(HERE, "fake_daemons.py"), kind, bus, *args])


def bus_call(address, method, *args):
    """A call to the message bus itself at `address`."""
    from gi.repository import Gio, GLib
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    conn = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
    try:
        sig = "(" + "s" * len(args) + ")"
        return conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
                              GLib.Variant(sig, args), None, Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    finally:
        conn.close_sync(None)


# ----------------------------------------------------------------- keychain

class Keyring:
    """gnome-keyring's Secret Service, unlocked, on the case's session bus, keeping its
    keyrings and sockets under `root`; `env` reaches it (secret-tool)."""

    def __init__(self, root):
        for tool in ("gnome-keyring-daemon", "secret-tool"):
            if not shutil.which(tool):
                skip("needs gnome-keyring and secret-tool")
        self.env = dict(os.environ, HOME=os.path.join(root, "home"), XDG_RUNTIME_DIR=os.path.join(root, "run"),
                        XDG_DATA_HOME=os.path.join(root, "keyring-data"))
        self.env.pop("DISPLAY", None)  # no prompt may appear
        for folder in (self.env["HOME"], self.env["XDG_DATA_HOME"], self.env["XDG_RUNTIME_DIR"]):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        self.pid = None
        self.start()

    def start(self):
        """Starts the daemon, in place of the one running: it reads the keyrings from disk,
        as at a later login."""
        p = subprocess.run(["gnome-keyring-daemon", "--replace", "--daemonize", "--unlock", "--components=secrets"],
                           input="ci-pass", env=self.env, capture_output=True, text=True, timeout=30)
        check(p.returncode == 0, f"gnome-keyring-daemon: {p.stderr}")
        bus = self.env["DBUS_SESSION_BUS_ADDRESS"]
        end = time.monotonic() + 20
        while time.monotonic() < end:
            if bus_call(bus, "NameHasOwner", "org.freedesktop.secrets"):
                pid = bus_call(bus, "GetConnectionUnixProcessID", "org.freedesktop.secrets")
                if pid != self.pid:
                    self.pid = pid
                    return
            time.sleep(0.05)
        fail("the keyring did not take its name")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        with contextlib.suppress(ProcessLookupError):
            os.kill(self.pid, signal.SIGTERM)


def secret_tool(env, *args, data=None):
    return subprocess.run(["secret-tool", *args], input=data, env=env, capture_output=True, timeout=30)


def item(env, schema, account):
    """The bytes of the item of `schema` for `account`, or None."""
    p = secret_tool(env, "lookup", "xdg:schema", schema, "service", APP_ID, "account", account)
    return p.stdout if p.returncode == 0 else None


OURS, GENERIC = "com.yuxo.vorlin.Credential", "org.freedesktop.Secret.Generic"


def items(env):
    """The app's items as secret-tool finds them: [(label, schema, account)], and whether
    a search by the service alone finds anything."""
    found = []
    for schema in (OURS, GENERIC):
        for account in ("session", "lock-pin"):
            out = secret_tool(env, "search", "--all", "xdg:schema", schema, "service", APP_ID, "account",
                              account).stdout.decode(errors="replace")
            found += [(line.split(" = ", 1)[1], schema, account) for line in out.splitlines()
                      if line.startswith("label = ")]
    return sorted(found)


def nothing_stored(env):
    p = secret_tool(env, "search", "--all", "service", APP_ID)
    return p.stdout == b"" and p.stderr == b""


def ok(value):
    return {"ok": True, "value": value}


def case_keychain(a):
    root = tempfile.mkdtemp(prefix="vorlin-window-")
    with Keyring(root) as keys:
        env = keys.env
        # An item another tool wrote and one of ours that is no UTF-8. The keyring gives an
        # item stored without a schema the generic one when it reads it from disk, so the
        # daemon starts again as at the next login.
        check(secret_tool(env, "store", "--label=old", "service", APP_ID, "account", "session",
                          data=b"from secret-tool").returncode == 0, "seeding the legacy item")
        check(secret_tool(env, "store", "--label=odd", "xdg:schema", OURS, "service", APP_ID, "account", "lock-pin",
                          data=b"\xff\xfe").returncode == 0, "seeding the non-UTF-8 item")
        keys.start()
        check(item(env, GENERIC, "session") == b"from secret-tool", "the legacy item under the generic schema")
        r = calls(a, [["token", "read"], ["token", "read"], ["pinCopy", "read"]], home=root)
        check(r == [ok("from secret-tool"), ok("from secret-tool"), ok(None)], f"first reads: {r}")
        check(item(env, GENERIC, "session") is None, "the legacy item must be gone once moved")
        check(item(env, OURS, "session") == b"from secret-tool", "the moved item")
        check(item(env, OURS, "lock-pin") == b"\xff\xfe", "the non-UTF-8 bytes must stay stored")
        check(items(env) == [("Vorlin sign-in token", OURS, "session"), ("odd", OURS, "lock-pin")],
              f"items after the first reads: {items(env)}")

        copy = '{"v":1,"userId":"u1","salt":"00","hash":"ff","updatedAt":1,"wrong":0}'
        r = calls(a, [["token", "save", "tok-1"], ["token", "read"], ["token", "save", "t\u201c\u00e9\u201d"],
                      ["token", "read"], ["pinCopy", "save", copy], ["pinCopy", "read"], ["pinCopy", "save", ""],
                      ["pinCopy", "read"]], home=root)
        check(r == [ok(None), ok("tok-1"), ok(None), ok("t\u201c\u00e9\u201d"), ok(None), ok(copy), ok(None), ok("")],
              f"saves and reads: {r}")
        check(item(env, OURS, "session") == "t\u201c\u00e9\u201d".encode(), "the token's bytes as stored")
        check(item(env, OURS, "lock-pin") == b"", "the empty copy is an item of no bytes")
        check(items(env) == [("Vorlin lock PIN copy", OURS, "lock-pin"), ("Vorlin sign-in token", OURS, "session")],
              f"labels: {items(env)}")

        # A clear removes the legacy item too.
        secret_tool(env, "store", "--label=old", "service", APP_ID, "account", "lock-pin", data=b"old copy")
        keys.start()
        check(item(env, GENERIC, "lock-pin") == b"old copy", "the second legacy item")
        r = calls(a, [["token", "clear"], ["token", "clear"], ["pinCopy", "clear"], ["pinCopy", "clear"],
                      ["token", "read"], ["pinCopy", "read"], ["command", "token_set", {}],
                      ["command", "token_set", {"token": 42}], ["command", "pin_copy_set", {"value": None}]],
                  home=root)
        check(r[:6] == [ok(None)] * 6, f"clears: {r[:6]}")
        for row, key, command in ((r[6], "token", "token_set"), (r[7], "token", "token_set"),
                                  (r[8], "value", "pin_copy_set")):
            check(row["ok"] is False and row["type"] == "string" and f"`{key}`" in row["error"]
                  and command in row["error"], f"an argument error: {row}")
        check(items(env) == [] and nothing_stored(env), f"nothing may be stored: {items(env)}")


def case_keychain_no_service(a):
    # The case's bus has no Secret Service and starts none.
    r = calls(a, [["token", "read"], ["token", "save", "x"], ["pinCopy", "clear"]])
    for row in r:
        check(row == {"ok": False, "type": "string", "error": NO_SERVICE}, f"without a Secret Service: {row}")


# ----------------------------------------------------------------- fingerprint

def fingerprint_run(a, scenario=None, reason="open \u201cRent\u201d", answers=()):
    """One run of the host with a stand-in fprintd (none when `scenario` is None) on a bus of
    its own that the host takes for the system bus: canUnlock's and unlock's outcomes, the
    prompts shown, and the calls fprintd got."""
    root = tempfile.mkdtemp(prefix="vorlin-window-")
    prompts = os.path.join(root, "prompts.jsonl")
    unlock = ["", "unlock", reason] if reason is not None else ["command", "touch_id", {}]
    with private_bus() as system, contextlib.ExitStack() as stack:
        fake = stack.enter_context(daemon("fprintd", system, json.dumps(scenario))) if scenario is not None else None
        r = calls(a, [["", "canUnlock"], unlock], home=root, extra_env={
            "DBUS_SYSTEM_BUS_ADDRESS": system, "VORLIN_TEST_DIALOG_ANSWERS": json.dumps(list(answers)),
            "VORLIN_TEST_DIALOG_LOG": prompts})
        got = [l["call"] for l in fake.logged(lambda l: "call" in l)] if fake else []
    shown = []
    if os.path.exists(prompts):
        with open(prompts) as f:
            shown = [json.loads(l)["prompt"] for l in f if l.strip()]
    return r[0], r[1], shown, got


MATCH = {"status": "verify-match", "done": True}
NO_MATCH = {"status": "verify-no-match", "done": True}
RETRY = {"status": "verify-retry-scan", "done": False}
ENROLLED = {"device": True, "fingers": ["right-index-finger"]}
CHECKED = ["GetDefaultDevice", "Claim", "VerifyStart", "VerifyStop", "Release"]


def case_fingerprint_unavailable(a):
    rows = [
        ("no daemon", None, []),
        ("no device", {"device": False}, ["GetDefaultDevice", "GetDefaultDevice"]),
        ("no finger", {"device": True, "fingers": []},
         ["GetDefaultDevice", "ListEnrolledFingers", "GetDefaultDevice", "Claim", "VerifyStart", "Release"]),
    ]
    for name, scenario, expected_calls in rows:
        can, unlock, shown, got = fingerprint_run(a, scenario)
        check(can == ok(False), f"{name}: canUnlock {can}")
        check(unlock == ok(False), f"{name}: unlock {unlock}")
        check(shown == [], f"{name}: no prompt may show: {shown}")
        check(got == expected_calls, f"{name}: fprintd's calls {got}")
    # No reason: refused before fprintd is asked anything.
    can, unlock, shown, got = fingerprint_run(a, {**ENROLLED, "after": [MATCH]}, reason=None)
    check(can == ok(True), f"canUnlock with a finger enrolled: {can}")
    check(unlock["ok"] is False and unlock["type"] == "string" and "`reason`" in unlock["error"]
          and "touch_id" in unlock["error"], f"unlock without a reason: {unlock}")
    check("Claim" not in got and shown == [], f"nothing may start without a reason: {got} {shown}")
    # A refused claim (another program verifies): false, no prompt.
    _, unlock, shown, got = fingerprint_run(a, {**ENROLLED, "refuseClaim": True})
    check(unlock == ok(False) and shown == [] and "VerifyStart" not in got, f"refused claim: {unlock} {shown} {got}")


def case_fingerprint_check(a):
    markup = "open \u201cRent <b>bold</b> &amp; <i>co</i>\u201d"
    rows = [
        # name, steps after VerifyStart, stand-in answers, reason, expected answer
        ("match", [MATCH], [], "open \u201cRent\u201d", ok(True)),
        ("no match", [NO_MATCH], [], "open \u201cRent\u201d", ok(False)),
        ("retry, then match", [RETRY, MATCH], [], "set a lock PIN", ok(True)),
        ("cancel", [], [{"prompt": "cancel"}], "open \u201cRent\u201d", ok(False)),
        ("a second status at once", [MATCH, {**NO_MATCH, "gap": 0}], [], "open \u201cRent\u201d", ok(True)),
        ("another peer's status", [{"peer": "verify-match", "done": True}, NO_MATCH], [], "open \u201cRent\u201d",
         ok(False)),
        ("another final status", [{"status": "verify-disconnected", "done": True}], [], "open \u201cRent\u201d",
         ok(False)),
        ("markup in the reason", [MATCH], [], markup, ok(True)),
        ("the daemon quits", [{"quit": True}], [], "open \u201cRent\u201d",
         {"ok": False, "type": "string", "error": CLOSED}),
    ]
    for name, after, answers, reason, expected in rows:
        can, unlock, shown, got = fingerprint_run(a, {**ENROLLED, "after": after}, reason, answers)
        check(can == ok(True), f"{name}: canUnlock {can}")
        check(unlock == expected, f"{name}: unlock {unlock}, expected {expected}")
        check(shown, f"{name}: the prompt never showed")
        first = shown[0]
        check(first["text"] == PROMPT + reason and first["markup"] is False,
              f"{name}: the prompt must show the reason as plain text: {first}")
        check(first["modal"] is True and first["transientFor"] == "main", f"{name}: a modal prompt on main: {first}")
        check(first["status"] == "", f"{name}: status line at first: {first}")
        statuses = [s["status"] for s in shown[1:]]
        check(statuses == (["Try again"] if RETRY in after else []), f"{name}: status lines {statuses}")
        check(got[got.index("GetDefaultDevice", 1):] == (CHECKED if name != "the daemon quits" else CHECKED[:3]),
              f"{name}: fprintd's calls {got}")


# ----------------------------------------------------------------- notifications

def settings_env(root, switch):
    """GNOME's per-application switch in a keyfile settings backend of the case's own."""
    config = os.path.join(root, "config")
    os.makedirs(os.path.join(config, "glib-2.0", "settings"), exist_ok=True)
    with open(os.path.join(config, "glib-2.0", "settings", "keyfile"), "w") as f:
        if switch is not None:
            f.write(f"[org/gnome/desktop/notifications/application/com-yuxo-vorlin]\nenable={str(switch).lower()}\n")
    return {"GSETTINGS_BACKEND": "keyfile", "XDG_CONFIG_HOME": config}


def case_push_permission(a):
    check(calls(a, [["push", "permission"]]) == [ok("on")], "a run from the build tree answers on")
    root = tempfile.mkdtemp(prefix="vorlin-window-")
    _, program = install_copy(a, root)
    bus = os.environ["DBUS_SESSION_BUS_ADDRESS"]
    rows = [
        ("a server, no switch set", True, None, "on"),
        ("a server, switch on", True, True, "on"),
        ("a server, switch off", True, False, "off"),
        ("no server", False, None, "off"),
    ]
    for name, server, switch, expected in rows:
        with contextlib.ExitStack() as stack:
            if server:
                stack.enter_context(daemon("notifications", bus))
            r = calls(a, [["push", "permission"], ["push", "permission"]], program=program, home=root,
                      extra_env=settings_env(root, switch))
        check(r == [ok(expected)] * 2, f"{name}: {r}")


def case_push_register(a):
    root = tempfile.mkdtemp(prefix="vorlin-window-")
    log = os.path.join(root, "state", "vorlin", "notifications.log")
    # The build tree: nothing is asked, nothing written.
    r = driven(a.host, driver_file("platform-prelude.js", "device-push.js", args={"wait": False}), home=root)
    check(r == {"registered": [ok(None)] * 2, "tokens": []}, f"build tree: {r}")
    check(not os.path.exists(os.path.dirname(log)), "a run from the build tree wrote a notification log")

    _, program = install_copy(a, root)
    bus = os.environ["DBUS_SESSION_BUS_ADDRESS"]
    unknown = ("authorization failed: g-dbus-error-quark 2: GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: "
               "The name org.freedesktop.Notifications was not provided by any .service files {}")
    rows = [
        ("a server", True, None, "authorization answered: granted true"),
        ("switch off", True, False, "authorization answered: granted false"),
        ("no server", False, None, unknown),
    ]
    for name, server, switch, authorization in rows:
        if os.path.exists(log):
            os.remove(log)
        env = host_env(driver_file("platform-prelude.js", "device-push.js", args={"wait": True}), home=root,
                       extra_env=settings_env(root, switch))
        with contextlib.ExitStack() as stack:
            fake = stack.enter_context(daemon("notifications", bus)) if server else None
            server_log = stack.enter_context(StandIn())
            host = stack.enter_context(running_host(program, env))
            server_log.report("registered")
            lines = wait_for_lines(log, 4)
            server_log.release("logged")
            r = finished(host)
            asked = len(fake.logged(lambda l: l.get("call") == "GetServerInformation")) if fake else None
        check(r == {"registered": [ok(None)] * 2, "tokens": []}, f"{name}: {r}")
        messages = [line.split(" ", 1)[1] for line in lines]
        check(sorted(messages) == sorted([authorization, PUSH_FAILED] * 2), f"{name}: logged {messages}")
        check(all(line.split(" ", 1)[0].isdigit() for line in lines), f"{name}: time stamps {lines}")
        check(asked in (None, 2), f"{name}: the server was asked {asked} times")


def wait_for_lines(path, count, timeout=30):
    """The log's lines once it has `count` of them (and, half a second later, still no more)."""
    end = time.monotonic() + timeout
    lines = []
    while time.monotonic() < end:
        if os.path.exists(path):
            with open(path) as f:
                lines = f.read().splitlines()
        if len(lines) >= count:
            time.sleep(0.5)
            with open(path) as f:
                return f.read().splitlines()
        time.sleep(0.05)
    check(False, f"the notification log has {lines}, expected {count} lines")


CASES = {
    "device-keychain": case_keychain,
    "device-keychain-no-service": case_keychain_no_service,
    "device-fingerprint-unavailable": case_fingerprint_unavailable,
    "device-fingerprint-check": case_fingerprint_check,
    "device-push-permission": case_push_permission,
    "device-push-register": case_push_register,
}
