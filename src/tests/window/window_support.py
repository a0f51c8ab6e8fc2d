"""What the window tests share: starting the host with a driver and reading its result, a
display of their own with a window manager, and the stand-in server of the platform cases."""

import contextlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
APP_ID = "com.yuxo.vorlin"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def check(cond, message):
    if not cond:
        fail(message)


def skip(reason):
    print("skipped: " + reason)
    sys.exit(77)


def host_env(driver=None, helper=None, extra_env=None, home=None):
    """The host's environment: data, cache and state in a folder of its own; a driver (and a
    helper for the other windows) when named."""
    tmp = home or tempfile.mkdtemp(prefix="vorlin-window-")
    env = dict(os.environ)
    env.update({
        "XDG_DATA_HOME": os.path.join(tmp, "data"),
        "XDG_CACHE_HOME": os.path.join(tmp, "cache"),
        "XDG_STATE_HOME": os.path.join(tmp, "state"),
        "NO_AT_BRIDGE": "1",
    })
    if driver:
        env["VORLIN_TEST_DRIVER"] = os.path.join(HERE, driver)
    if helper:
        env["VORLIN_TEST_HELPER"] = os.path.join(HERE, helper)
    env.update(extra_env or {})
    return env


def run_host(binary, driver=None, helper=None, extra_env=None, args=(), timeout=60, home=None):
    env = host_env(driver, helper, extra_env, home)
    return subprocess.run([binary, *args], env=env, capture_output=True, text=True, timeout=timeout)


def result_of(returncode, stdout, stderr):
    """The JSON the driver printed last; fails the case when the host did not end well."""
    if returncode != 0:
        fail(f"host exited {returncode}\nstdout: {stdout}\nstderr: {stderr}")
    lines = [l for l in stdout.splitlines() if l.strip()]
    check(lines, "no result printed; stderr: " + stderr)
    return json.loads(lines[-1])


def driven(binary, driver, **kw):
    p = run_host(binary, driver, **kw)
    return result_of(p.returncode, p.stdout, p.stderr)


def x_clients(display):
    """The window manager's list of managed top-level windows."""
    p = subprocess.run(["xprop", "-display", display, "-root", "_NET_CLIENT_LIST"], capture_output=True, text=True)
    return [int(x, 16) for x in p.stdout.replace(",", " ").split() if x.startswith("0x")]


@contextlib.contextmanager
def managed_display(screen="1280x1024x24"):
    """A virtual display of its own (`screen`: width x height x depth) with openbox managing its
    windows; yields its name."""
    for tool in ("openbox", "Xvfb", "xprop"):
        if not shutil.which(tool):
            skip("needs Xvfb, openbox and xprop")
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen, "-nolisten", "tcp"],
                            pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
    os.close(write_fd)
    procs = [xvfb]
    try:
        with os.fdopen(read_fd) as f:
            display = ":" + f.readline().strip()
        procs.append(subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=display),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        for _ in range(200):
            if "window id" in subprocess.run(["xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"],
                                             capture_output=True, text=True).stdout:
                break
            time.sleep(0.05)
        yield display
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
                p.wait()


# A message bus that starts no service on demand: whatever a case's host finds on it, the
# case put there (a Secret Service activated from the machine's own service files would
# use the machine's keyrings).
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


@contextlib.contextmanager
def private_bus():
    """A message bus of its own (see BUS_CONFIG); yields its address."""
    with tempfile.NamedTemporaryFile("w", suffix=".conf", prefix="vorlin-bus-") as config:
        config.write(BUS_CONFIG)
        config.flush()
        bus = subprocess.Popen(["dbus-daemon", "--config-file", config.name, "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            yield bus.stdout.readline().strip()
        finally:
            bus.terminate()
            bus.wait()


class Logging:
    """A helper process that prints {"ready": true} and then one JSON line per event; every
    line is kept."""

    def __init__(self, args, env=None):
        self.proc = subprocess.Popen(args, cwd=REPO, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True)
        self.lines = []
        self.changed = threading.Condition()
        first = self.proc.stdout.readline()
        check(first and json.loads(first).get("ready"), f"{os.path.basename(args[1])} did not start: {first!r}")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            with self.changed:
                self.lines.append(json.loads(line))
                self.changed.notify_all()

    def wait_for(self, test, timeout=30):
        """The first logged line that passes `test`, waiting for it; fails the case on time-out."""
        end = time.monotonic() + timeout
        with self.changed:
            while True:
                for line in self.lines:
                    if test(line):
                        return line
                left = end - time.monotonic()
                check(left > 0, f"{self.proc.args[1]} never logged what the case waits for: {self.lines}")
                self.changed.wait(left)

    def logged(self, test=lambda _: True):
        with self.changed:
            return [l for l in self.lines if test(l)]

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def in_private_network(argv):
    """Runs the rest of this case in a network namespace of its own (with its loopback up),
    so its stand-in server may take localhost:8790 while other tests run beside it. Returns
    when already inside; otherwise runs this script again in there and exits with its status."""
    if os.environ.get("VORLIN_PRIVATE_NETWORK") == "1":
        return
    if not shutil.which("unshare") or subprocess.run(["unshare", "-rn", "true"]).returncode != 0:
        skip("needs unshare -rn for a network namespace of its own")
    env = dict(os.environ, VORLIN_PRIVATE_NETWORK="1")
    script = 'ip link set lo up && exec "$@"'
    sys.exit(subprocess.run(["unshare", "-rn", "sh", "-c", script, "sh", sys.executable, *argv], env=env).returncode)


class StandIn(Logging):
    """The platform cases' stand-in server (platform-server.mjs) on localhost:8790: every line
    it logs is kept; `release` answers a page waiting on /wait/<name>."""

    def __init__(self, files=None, installed=None):
        args = ["node", os.path.join(HERE, "platform-server.mjs")]
        if files:
            args += ["--files", files]
        if installed:
            args += ["--installed", installed]
        super().__init__(args)

    def report(self, name, timeout=60):
        return self.wait_for(lambda l: l.get("report") == name, timeout)["value"]

    def release(self, name):
        self.proc.stdin.write(f"release {name}\n")
        self.proc.stdin.flush()


@contextlib.contextmanager
def running_host(program, env, args=()):
    """The host started with `env`, for a case that acts while it runs; killed when the case
    ends before it does. `finished` waits for it and gives the driver's result."""
    host = subprocess.Popen([program, *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        yield host
    finally:
        if host.poll() is None:
            host.kill()
            host.wait()


def finished(host, timeout=60):
    out, err = host.communicate(timeout=timeout)
    return result_of(host.returncode, out, err)


def driver_file(*names, args=None):
    """A driver made of the named scripts, one after the other (the platform prelude first);
    `args` reaches them as the constant ARGS."""
    f = tempfile.NamedTemporaryFile("w", suffix=".js", prefix="vorlin-driver-", delete=False)
    f.write(f"const ARGS = {json.dumps(args)};\n")
    for name in names:
        with open(os.path.join(HERE, name)) as part:
            f.write(part.read() + "\n")
    f.close()
    return f.name
