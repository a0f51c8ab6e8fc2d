"""The lock PIN cases of the window tests: what the PIN copy needs of the real web view (the
Web Lock its changes run under, the Platform's PBKDF2 hash, checked against Node's), and the
copy a PIN set through the app's own screens leaves in gnome-keyring's Secret Service, or
nowhere without one, and then an offline check that has no copy to go by."""

import contextlib
import json
import os
import subprocess
import tempfile

from device_cases import ENROLLED, MATCH, NO_SERVICE, OURS, Keyring, daemon, item, items
from onboarding_cases import LocalServer
from signed_in import SHELL_TEXT, api, ready_user, store_token
from window_support import REPO, check, driver_file, driven, private_bus

# The cases that run the local server on localhost:8790.
PRIVATE_NETWORK = {"lock-pin-keychain", "lock-pin-no-keychain"}

# Fixed PINs and salts (16 bytes as hexadecimal digits), the copy's own shape.
PAIRS = [["2580", "00112233445566778899aabbccddeeff"], ["0000", "f0e1d2c3b4a5968778695a4b3c2d1e0f"]]


def node_pbkdf2(pairs):
    """Node's crypto.pbkdf2Sync(pin, salt, 600000, 32, "sha256") of each pair, in hexadecimal."""
    script = ("const { pbkdf2Sync } = require('node:crypto');"
              "const pairs = JSON.parse(process.argv[1]);"
              "console.log(JSON.stringify(pairs.map(([pin, salt]) =>"
              " pbkdf2Sync(pin, Buffer.from(salt, 'hex'), 600000, 32, 'sha256').toString('hex'))));")
    p = subprocess.run(["node", "-e", script, json.dumps(pairs)], cwd=REPO, capture_output=True, text=True,
                       check=True)
    return json.loads(p.stdout)


def case_hash(a):
    r = driven(a.host, driver_file("platform-prelude.js", "lock-pin-hash.js", args={"pairs": PAIRS}))
    check(r["platform"], f"the page's Platform was not reached: {r}")
    locks = r["locks"]
    check(locks["present"], f"navigator.locks is missing in the web view: {locks}")
    check(locks["whileHeld"] == {"held": "vorlin-pin-copy", "other": None},
          f"a held Web Lock must keep a second request out: {locks}")
    check(locks["after"] == "vorlin-pin-copy", f"a released Web Lock must be free again: {locks}")
    expected = node_pbkdf2(PAIRS)
    check(r["hashes"] == [{"ok": True, "value": hex} for hex in expected],
          f"pinHash differs from Node's PBKDF2: {r['hashes']} != {expected}")


SHEET = "lockPinSheet1"
PIN = "2580"
# What the locked page shows when the server is out of reach and this device has no copy.
OFFLINE_TEXT = "Connect to the internet to use your PIN on this device."


@contextlib.contextmanager
def fingerprint_confirms():
    """A stand-in fprintd with a finger enrolled that matches, on a bus the host takes for its
    system bus: a first PIN set on this device needs no e-mailed code. The host's environment."""
    with private_bus() as system, daemon("fprintd", system, json.dumps({**ENROLLED, "after": [MATCH]})):
        yield {"DBUS_SYSTEM_BUS_ADDRESS": system, "VORLIN_TEST_DIALOG_ANSWERS": "[]"}


def set_pin(a, home, extra_env, **args):
    """The host setting the first PIN through the page (lock-pin-set.js); its report."""
    driver = driver_file("platform-prelude.js", "app-frame.js", "app-steps.js", "lock-pin-set.js",
                         args={"sheet": SHEET, "pin": PIN, "shellText": SHELL_TEXT, **args})
    r = driven(a.host, driver, home=home, extra_env=extra_env, timeout=110)
    check(r["signedIn"] and r.get("palette") and r.get("command"), f"the palette's lock command: {r}")
    check(r.get("dialog") == "Set a lock PIN" and r.get("closed"), f"the PIN dialog: {r}")
    check(r["lockKept"], f"the lock is not in the sheet list kept for the next start: {r}")
    return r


def check_copy(text, me):
    """The copy's text: its fields in order, the user's, the server's time of the PIN, and the
    hash of the PIN with its own salt (Node's PBKDF2)."""
    copy = json.loads(text)
    check(list(copy) == ["v", "userId", "salt", "hash", "updatedAt", "wrong"], f"the copy's fields: {text}")
    check(copy["v"] == 1 and copy["userId"] == me["user"]["id"] and copy["wrong"] == 0
          and copy["updatedAt"] == me["lockPinUpdatedAt"], f"the copy {text} for the record {me}")
    check(len(copy["salt"]) == 32 and node_pbkdf2([[PIN, copy["salt"]]]) == [copy["hash"]],
          f"the copy's hash is not the PIN's with its salt: {text}")


def case_keychain(a):
    root = tempfile.mkdtemp(prefix="vorlin-window-")
    with Keyring(root) as keys, LocalServer() as server, fingerprint_confirms() as env:
        token, _ = ready_user(server, "window.pin@example.org", "windowpin", SHEET)
        store_token(keys, token)
        r = set_pin(a, root, env, framed=False)
        me = api("GET", "/me", token)
        stored = item(keys.env, OURS, "lock-pin")
        check(me["hasLockPin"], f"the server has no PIN: {me}")
        check(stored is not None and r.get("copy") == stored.decode(), f"the copy in the keychain: {stored} {r}")
        check_copy(stored.decode(), me)
        check(("Vorlin lock PIN copy", OURS, "lock-pin") in items(keys.env), f"items: {items(keys.env)}")
        check(r["kept"] == [], f"a copy outside the keychain: {r['kept']}")
        check(api("GET", f"/sheets/{SHEET}", token)["locked"], "the command went on to lock the sheet")

        # The app starts again, the keyring too (it reads its keyrings from disk): the copy
        # fits the user's record and stays, byte for byte.
        keys.start()
        read = lambda **args: driven(a.host, driver_file("platform-prelude.js", "app-steps.js", "lock-pin-read.js",
                                                         args={"shellText": SHELL_TEXT, **args}), home=root)
        r = read()
        check(r["signedIn"] and r["read"] == {"ok": True, "value": stored.decode()}, f"after a restart: {r}")
        check(item(keys.env, OURS, "lock-pin") == stored, "the keychain's copy changed with a restart")

        # The PIN changed on another device: at the next start the record is newer than the
        # copy, which goes.
        api("PUT", "/me/lock-pin", token, {"pin": "1111", "currentPin": PIN})
        r = read(cleared=True)
        check(r["signedIn"] and r["read"] == {"ok": True, "value": None}, f"after a change elsewhere: {r}")
        check(item(keys.env, OURS, "lock-pin") is None, "the stale copy is still in the keychain")


def data_files_with_copy(root):
    """The files under the app's data, cache and state folders that hold a copy's field names,
    as UTF-8 or UTF-16 text."""
    needles = [f'"{field}":"'.encode(encoding) for field in ("salt", "hash") for encoding in ("utf-8", "utf-16-le")]
    found = []
    for folder in ("data", "cache", "state"):
        for place, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                path = os.path.join(place, name)
                with open(path, "rb") as f:
                    data = f.read()
                if any(n in data for n in needles):
                    found.append(os.path.relpath(path, root))
    return found


def case_no_keychain(a):
    # The case's bus has no Secret Service: the frame gets the token from the test.
    root = tempfile.mkdtemp(prefix="vorlin-window-")
    with LocalServer() as server, fingerprint_confirms() as env:
        token, me = ready_user(server, "window.nopin@example.org", "windownopin", SHEET)
        r = set_pin(a, root, env, framed=True, token=token, userId=me["user"]["id"])
        check(api("GET", "/me", token)["hasLockPin"], "the server has no PIN")
    # The refresh after the server took the PIN tried to save the copy, then to clear it, in
    # the keychain alone; every call of the copy (the reads of the record's checks too) failed.
    commands = r["commands"]
    check(r["refreshTried"] and [c["name"] for c in commands if c["name"] != "pin_copy_get"]
          == ["pin_copy_set", "pin_copy_clear"], f"the copy's commands: {commands}")
    check(all(c["ok"] is False and c["error"] == NO_SERVICE for c in commands), f"the copy's commands: {commands}")
    check(r["read"] == {"ok": False, "type": "string", "error": NO_SERVICE},
          f"a read of the copy: {r['read']}")
    check(r["kept"] == [], f"a copy in the page's storage: {r['kept']} (databases {r['databases']})")
    check(data_files_with_copy(root) == [], f"a copy in the app's folders: {data_files_with_copy(root)}")

    # The app starts again with the server stopped and no fingerprint reader: the locked
    # sheet's page takes the right PIN, which has no copy to be checked against.
    with private_bus() as system:
        driver = driver_file("platform-prelude.js", "app-frame.js", "app-steps.js", "lock-pin-offline.js",
                             args={"sheet": SHEET, "pin": PIN, "token": token, "shellText": SHELL_TEXT,
                                   "lockedText": "Rent is locked"})
        r = driven(a.host, driver, home=root, extra_env={"DBUS_SYSTEM_BUS_ADDRESS": system}, timeout=110)
    check(r["signedIn"] and r["locked"], f"the locked sheet's page after a start offline: {r}")
    check(r["answer"] == OFFLINE_TEXT and r["digits"] == "", f"the offline check's answer: {r}")
    # It read the copy in the keychain alone, found none, and wrote nothing.
    commands = r["commands"]
    check(commands and all(c == {"name": "pin_copy_get", "ok": False, "error": NO_SERVICE} for c in commands),
          f"the offline check's commands of the copy: {commands}")


CASES = {
    "lock-pin-hash": case_hash,
    "lock-pin-keychain": case_keychain,
    "lock-pin-no-keychain": case_no_keychain,
}
