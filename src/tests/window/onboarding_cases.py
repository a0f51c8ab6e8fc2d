"""The onboarding window case: the profile step in the real web view against the local server
(as `npm run server` runs it, on localhost:8790 in a network namespace of its own), its photo
encoded by libwebp in WebKitGTK and shown from the server's address."""

import json
import re
import subprocess
import tempfile
import threading
import time
import urllib.request

from window_support import REPO, check, driver_file, driven, fail

PRIVATE_NETWORK = {"onboarding-avatar"}

API = "http://localhost:8790/api"
AVATAR_LIMIT = 524_288


class LocalServer:
    """The local server on port 8790 over a data folder of its own; every line it prints is kept."""

    def __init__(self):
        data = tempfile.mkdtemp(prefix="vorlin-window-server-")
        self.proc = subprocess.Popen(["node", "--import", "tsx", "server/src/main.ts", "--port", "8790",
                                      "--data-dir", data], cwd=REPO, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
        self.lines = []
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        self.wait_for(r"^Vorlin local server at ")

    def _read(self):
        for line in self.proc.stdout:
            with self.changed:
                self.lines.append(line.rstrip("\n"))
                self.changed.notify_all()

    def wait_for(self, pattern, timeout=30):
        end = time.monotonic() + timeout
        with self.changed:
            while True:
                for line in self.lines:
                    m = re.search(pattern, line)
                    if m:
                        return m
                left = end - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    fail(f"the local server never printed {pattern!r}: {self.lines}")
                self.changed.wait(min(left, 0.2))

    def post(self, path, body):
        request = urllib.request.Request(API + path, data=json.dumps(body).encode(), method="POST",
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            text = answer.read().decode()
            return json.loads(text) if text else None

    def sign_in(self, email):
        """Signs in with the code the server prints, as a person would; the bearer token."""
        self.post("/auth/email-otp/send-verification-otp", {"email": email, "type": "sign-in"})
        code = self.wait_for(r"sign-in code for " + re.escape(email) + r": (\d{6})").group(1)
        return self.post("/auth/sign-in/email-otp", {"email": email, "otp": code})["token"]

    def close(self):
        self.proc.terminate()
        self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def case_avatar(a):
    with LocalServer() as server:
        token = server.sign_in("window.avatar@example.org")
        driver = driver_file("platform-prelude.js", "app-frame.js", "onboarding-avatar.js", args={"token": token})
        r = driven(a.host, driver, timeout=110)
        if r.get("avatar"):
            with urllib.request.urlopen(r["avatar"]["src"], timeout=10) as answer:
                stored = {"type": answer.headers.get("Content-Type"), "size": len(answer.read())}
    check(r["profileShown"], f"a new user's window must show the profile step: {r}")
    check(r.get("chooser") == 1 and r.get("toasts") == [], f"the photo was not taken: {r}")
    avatar = r.get("avatar")
    check(avatar and avatar["src"].startswith("http://127.0.0.1:8790/api/avatars/") and avatar["natural"] == [512, 512],
          f"the avatar must show the uploaded picture from the local server's address: {avatar}")
    check(stored == {"type": "image/webp", "size": r["uploaded"]["size"]}, f"what the server stored: {stored}")
    u = r["uploaded"]
    # The encoder may take its vector build here: sizes and pixels, never bytes, compare
    # with other web views.
    check(u["status"] == 200 and u["head"] == "RIFF\u2026WEBP" and 0 < u["size"] <= AVATAR_LIMIT,
          f"the uploaded file must be a WebP of at most 512 KiB: {u}")
    check(u["width"] == 512 and u["height"] == 512, f"the uploaded picture's size: {u}")
    check(u["kinds"] == {"red": 0, "green": 512 * 512, "other": 0},
          f"the picture's centre square, all green (a stretched picture shows red): {u['kinds']}")
    files = r["encoderFiles"]
    check(r["encodeModule"] and len(files) == 2 and len({f["path"] for f in files}) == 2,
          f"the encode module names two loaders, each its compiled module: {r['encodeModule']} {files}")
    for f in files:
        check(f["status"] == 200 and f["type"] == "application/wasm" and f["head"] == [0, 97, 115, 109],
              f"a compiled encoder module as the scheme serves it: {f}")


CASES = {"onboarding-avatar": case_avatar}
