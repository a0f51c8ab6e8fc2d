"""The lock PIN cases of the window tests: what the PIN copy needs of the real web view (the
Web Lock its changes run under, the Platform's PBKDF2 hash, checked against Node's)."""

import json
import subprocess

from window_support import REPO, check, driver_file, driven

PRIVATE_NETWORK = set()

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


CASES = {
    "lock-pin-hash": case_hash,
}
