#!/usr/bin/python3
"""Real-window tests of the host: each case starts the host with a driver script, reads the
JSON it prints, and checks it. Needs a display and a private session bus:

    xvfb-run -a dbus-run-session -- python3 window_tests.py --host BIN --probe BIN CASE

Each case starts a session bus of its own (the app keeps one instance per bus, and cases run
side by side). The lock cases stand in for logind and the screensaver: this script owns their
names on that bus (handed to the host as its system bus too) and emits their signals; the
iconify case runs on a display of its own with a window manager (openbox)."""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

import device_cases
import lock_pin_cases
import onboarding_cases
import platform_cases
import print_cases
import settings_cases
import share_cases
import shell_cases
import signin_cases
from window_support import (APP_ID, HERE, check, driven, fail, host_env, in_private_network, managed_display,
                            private_bus, run_host, x_clients)

FOREIGN_TEXT = "refused: the call did not come from the app's own page"
NO_UPDATES_TEXT = "this copy of Vorlin does not update itself"


# ----------------------------------------------------------------- cases

def case_page(a):
    info = tempfile.NamedTemporaryFile("w", suffix=".machine-info", delete=False)
    info.write('PRETTY_HOSTNAME="Test Desk \u2713"\n')
    info.close()
    r = driven(a.host, "page.js", extra_env={"VORLIN_MACHINE_INFO": info.name})
    check(opened_at_root(r["href"]), f"main window address: {r['href']}")
    check(r["origin"] == "vorlin://localhost", f"origin: {r['origin']}")
    check(r["secure"] is True, "the app's page must be a secure context")
    check(r["label"] == "main", f"label: {r['label']}")
    check(r["state"] == "ok", f"page state: {r}")
    check("Test Desk \u2713" in r["text"], f"device name not answered: {r['text']}")
    # The interface started: the look's tokens first in the head, the gate's page drawn.
    check(not r["failure"] and r["tokensFirst"] == "vorlin-tokens" and welcome_drawn(r["drawn"]),
          f"the interface did not start: {r}")
    check(r["size"] == [1440, 900], f"the main window's inner size: {r['size']}")


def case_without_bus(a):
    # Without a session bus there is no single-instance check: the app still starts.
    r = driven(a.host, "page.js", extra_env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/vorlin-bus"})
    check(opened_at_root(r["href"]) and r["state"] == "ok", f"main window without a session bus: {r}")


def case_configured_address(a):
    # The main window opens at the scheme's root whatever address its record names.
    r = driven(a.probe, "page.js", args=["other-address"])
    check(opened_at_root(r["href"]) and r["state"] == "ok", f"main window: {r}")


def case_commands(a):
    info = tempfile.NamedTemporaryFile("w", suffix=".machine-info", delete=False)
    info.write("PRETTY_HOSTNAME='Round Trip'\n")
    info.close()
    never = "/tmp/vorlin-window-never-written.md"
    if os.path.exists(never):
        os.remove(never)
    r = driven(a.host, "commands.js", extra_env={"VORLIN_MACHINE_INFO": info.name},
               args=["VORLIN://localhost/s/abcdefghij12", "--flag", "https://vorlin.yuxo.com/s/abcdefghij12"])
    check(r["launchLinks"] == {"ok": True, "value": ["VORLIN://localhost/s/abcdefghij12"]},
          f"launch links: {r['launchLinks']}")
    check(r["unchosenWrite"]["ok"] is False and not os.path.exists(never),
          f"a file not chosen in a save dialog must not be written: {r['unchosenWrite']}")
    check(r["deviceName"] == {"ok": True, "value": "Round Trip"}, f"device_name: {r['deviceName']}")
    check(r["pushRegister"] == {"ok": True, "value": None}, f"push_register: {r['pushRegister']}")
    for key, name in (("unknown", "token_Get"), ("trailingBlank", "device_name "), ("otherCapitals", "save_PDF")):
        v = r[key]
        check(v["ok"] is False and v["type"] == "string", f"{key}: must reject with a plain string: {v}")
        check(v["error"] == f"command {name} not found", f"{key}: {v['error']}")
    v = r["argsNotObject"]
    check(v["ok"] is False and v["type"] == "string" and "device_name" in v["error"] and "invalid args" in v["error"],
          f"arguments that are not an object: {v}")
    for key in ("noKey", "wrongKey"):
        check(r[key] == {"ok": False, "error": FOREIGN_TEXT}, f"{key}: {r[key]}")
    check(r["notText"]["ok"] is False and "malformed" in r["notText"]["error"], f"notText: {r['notText']}")
    for key in ("refusedPath", "refusedUrl"):
        v = r[key]
        check(v["ok"] is False and v["type"] == "string" and v["error"], f"{key} must be refused: {v}")
    check(r["unknownOperation"]["ok"] is False, f"unknown operation: {r['unknownOperation']}")
    check(r["missingTarget"]["ok"] is False and "path" in r["missingTarget"]["error"], f"{r['missingTarget']}")
    # A run from the build tree does not update itself: every updater operation says so.
    for key in ("updateCheck", "updateInstallUnknown"):
        check(r[key] == {"ok": False, "type": "string", "error": NO_UPDATES_TEXT}, f"{key}: {r[key]}")
    check(r["features"] == {"updates": False}, f"the shell's features in a build-tree run: {r['features']}")
    check(r["windows"] == {"ok": True, "value": ["main"]}, f"window list: {r['windows']}")


def case_assets(a):
    r = driven(a.host, "assets.js")
    for key in ("page", "bare", "fragment", "encodedPoint", "missing", "folder"):
        v = r[key]
        check(v["status"] == 200 and v["type"] == "text/html" and v["html"], f"{key}: {v}")
    check(r["module"] and r["module"]["status"] == 200 and r["module"]["type"] == "text/javascript",
          f"module: {r['module']}")
    for key, v in r.items():
        check(v is None or v["csp"] is None, f"{key} carries a Content-Security-Policy")


ENGINE_FAILURE_TEXT = "Vorlin couldn\u2019t start: its calculation engine didn\u2019t load."
# The headline of the page a signed-out window is sent to.
WELCOME_HEADLINE = "A notepad that\ndoes the maths"


def welcome_drawn(text):
    return text is not None and WELCOME_HEADLINE in text


def opened_at_root(href):
    # The window loads the scheme's root; the gate then names its page in the fragment.
    return href in ("vorlin://localhost/", "vorlin://localhost/#/welcome")


def case_engine(a):
    r = driven(a.host, "engine.js")
    check(r["state"] == "ready" and welcome_drawn(r["drawn"]), f"the page did not start: {r}")
    w = r["wasm"]
    check(w is not None and w["path"].startswith("/assets/"), f"the build has no separate .wasm asset: {w}")
    check(w["status"] == 200 and w["type"] == "application/wasm" and w["head"] == [0, 97, 115, 109],
          f"the compiled module as served: {w}")
    check(r["streaming"] and r["streaming"]["ok"], f"streaming compilation of the served module: {r['streaming']}")
    g = r["glue"]
    check(g is not None and g["status"] == 200 and g["type"] == "text/javascript", f"the module's script: {g}")


def case_engine_failure(a):
    rows = {row["mode"]: row for row in driven(a.host, "engine-failure.js")}
    intact = rows.pop("intact")
    check(intact["state"] == "ready" and intact["appShown"] and welcome_drawn(intact["drawn"]),
          f"the page in a frame with its module intact: {intact}")
    check(sorted(rows) == ["garbled", "missing", "not-found", "truncated"], f"rows: {sorted(rows)}")
    for mode, row in rows.items():
        check(row["state"] == "failed", f"{mode}: the page must report the failure, not wait: {row}")
        check(row["failureShown"] and row["failureRole"] == "alert", f"{mode}: the failure is not shown: {row}")
        check(row["failureText"].startswith(ENGINE_FAILURE_TEXT) and len(row["failureText"]) > len(ENGINE_FAILURE_TEXT),
              f"{mode}: failure text: {row['failureText']!r}")
        # The interface does not start without its engine.
        check(not row["appShown"], f"{mode}: the interface started without the engine: {row}")


def case_missing_page(a):
    r = driven(a.probe, "missing-page.js", args=["without-page"])
    check(not r.get("timedOut"), "the framed page never answered")
    check(r["mainWindow"] == {"href": "about:blank", "bridge": False}, f"main window: {r['mainWindow']}")
    for key in ("missing", "root"):
        check(r[key] == {"status": 404, "type": None, "body": ""}, f"{key}: {r[key]}")
    check(r["present"]["status"] == 200 and r["present"]["type"] == "text/javascript", f"present: {r['present']}")


def case_foreign_frame(a):
    r = driven(a.host, "foreign-frame.js")
    f = r["fromFrame"]
    check(not f.get("timedOut"), "the frame never answered")
    check(f["hasBridge"] is False, "a foreign frame must not get the bridge")
    for reply in f.get("replies", []):
        check(reply == {"ok": False, "error": FOREIGN_TEXT}, f"frame reply: {reply}")
    check(r["forged"] == 0, "a message from the foreign frame ran an operation")


def case_page_scripts(a):
    r = driven(a.host, "page-scripts.js")
    for row in r["links"]:
        check(row["got"] == row["expect"], f"link '{row['name']}': handed to the opener = {row['got']}")
    check(r["alertReturned"] and r["alertMs"] < 1000, f"alert must return at once: {r}")
    check(r["confirmIsPromise"], "confirm must return a promise")
    # The packaged permission sets do not grant the message dialog, so confirm is refused
    # and resolves to false (never true without an OK).
    check(r["confirmAnswer"] is False, f"confirm: {r['confirmAnswer']}")


def case_net(a):
    repo = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
    server = subprocess.Popen(["node", os.path.join(HERE, "net-server.mjs")], cwd=repo, stdout=subprocess.PIPE, text=True)
    try:
        first = server.stdout.readline().strip()
        if first == "busy":
            print("skipped: port 8790 is taken (the local server runs?)")
            sys.exit(77)
        check(first == "ready", f"test server: {first}")
        r = driven(a.host, "net.js")
    finally:
        server.terminate()
        server.wait()
    for key in ("numericLoopback", "otherHost", "tokenHostOtherPath"):
        check(r[key]["ok"] is False and r[key]["type"] == "string", f"{key} must be refused: {r[key]}")
    p = r["posted"]
    check(p["ok"], f"allowed request failed: {p}")
    v = p["value"]
    check(v["status"] == 201 and ["x-test", "yes"] in [[k.lower(), x] for k, x in v["headers"]], f"response: {v}")
    check(v["echo"] == {"method": "POST", "url": "/api/sheets?x=1", "origin": "vorlin://localhost",
                        "type": "application/json", "body": '{"a":1}'}, f"echo: {v['echo']}")
    check(r["socket"]["ok"], f"websocket connect: {r['socket']}")
    frames = r["frames"]
    check(frames[0] == {"type": "text", "data": "hello Bearer tok"}, f"first frame: {frames}")
    check(frames[1] == {"type": "binary", "data": "AQID"}, f"binary echo: {frames}")
    check(frames[2] == {"type": "close", "code": 1000}, f"close: {frames}")
    check(r["sendAfterClose"]["ok"] is False, "sending on a closed socket must fail")
    ref = r["refused"]
    check(ref["ok"] is False and "401" in ref["error"], f"refused handshake must name the status: {ref}")


def case_theme(a):
    r = driven(a.host, "theme.js")
    check(r["afterDark"] == {"media": True, "theme": "dark"}, f"dark theme: {r}")
    check(r["afterSystem"] == r["before"], f"theme none must follow the desktop again: {r}")
    check(r["bad"] == "string", "an unknown theme must be refused")
    check(r["maximize"] is None, f"toggle maximize: {r}")


def case_storage(a):
    home = tempfile.mkdtemp(prefix="vorlin-window-")
    check(driven(a.host, "storage-write.js", home=home) is True, "first run")
    r = driven(a.host, "storage-read.js", home=home)
    check(r == {"stored": "kept", "update": "u1"}, f"storage after a restart: {r}")
    check(os.path.isdir(os.path.join(home, "data", "vorlin")), "the data folder is not under $XDG_DATA_HOME/vorlin")


def case_page_text(a):
    """VORLIN_TEST_PAGE_TEXT: the main window's address and visible text, kept up to date in a
    file while a driver that never finishes holds test mode on."""
    out = os.path.join(tempfile.mkdtemp(prefix="vorlin-window-"), "page.json")
    host = subprocess.Popen([a.host], env=host_env("page-text.js", extra_env={"VORLIN_TEST_PAGE_TEXT": out}),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    seen = []
    try:
        deadline = time.monotonic() + 40
        while time.monotonic() < deadline and host.poll() is None:
            if os.path.exists(out):
                with open(out) as f:
                    page = json.loads(f.read())  # replaced whole: never half written
                if not seen or seen[-1] != page:
                    seen.append(page)
                if "page text two" in page["text"]:
                    break
            time.sleep(0.05)
    finally:
        host.terminate()
        _, err = host.communicate(timeout=10)
    check(seen and "page text two" in seen[-1]["text"], f"the page's second text never reached the file: {seen} {err}")
    check(any("page text one" in p["text"] for p in seen[:-1]), f"the first text was not written before it: {seen}")
    check(opened_at_root(seen[-1]["address"]), f"address: {seen[-1]['address']}")
    check(seen[-1]["focus"] == "Page text field" and seen[-1]["checked"] == "true", f"the focused element: {seen[-1]}")


class Bus:
    """A connection of its own to the test bus (its own unique name)."""

    def __init__(self):
        from gi.repository import Gio
        self.Gio = Gio
        address = os.environ["DBUS_SESSION_BUS_ADDRESS"]
        flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        self.conn = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)

    def own(self, name):
        from gi.repository import GLib
        reply = self.conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", GLib.Variant("(su)", (name, 4)), None,
                                    self.Gio.DBusCallFlags.NONE, -1, None)
        check(reply.unpack()[0] == 1, f"could not own {name}")

    def has_owner(self, name):
        from gi.repository import GLib
        reply = self.conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", GLib.Variant("(s)", (name,)), None,
                                    self.Gio.DBusCallFlags.NONE, -1, None)
        return reply.unpack()[0]

    def emit(self, path, interface, member, args):
        from gi.repository import GLib
        self.conn.emit_signal(None, path, interface, member, GLib.Variant(*args) if args else None)
        self.conn.flush_sync(None)


LOCK_SOURCES = {
    "sleep": ("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
              "PrepareForSleep", ("(b)", (True,))),
    "session-lock": ("org.freedesktop.login1", "/org/freedesktop/login1/session/_31",
                     "org.freedesktop.login1.Session", "Lock", None),
    "screensaver": ("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                    "ActiveChanged", ("(b)", (True,))),
    "gnome-screensaver": ("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver",
                          "ActiveChanged", ("(b)", (True,))),
    "waking": ("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
               "PrepareForSleep", ("(b)", (False,))),
    "screensaver-off": ("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                        "ActiveChanged", ("(b)", (False,))),
}


def lock_case(a, source, from_owner, expect_lock):
    name, path, iface, member, args = LOCK_SOURCES[source]
    owner = Bus()
    owner.own(name)
    sender = owner if from_owner else Bus()  # a client that does not own the name
    stop = threading.Event()

    def emitter():
        while not stop.is_set():
            sender.emit(path, iface, member, args)
            time.sleep(0.2)

    t = threading.Thread(target=emitter, daemon=True)
    t.start()
    try:
        # logind lives on the system bus: the host gets the test bus for both.
        r = driven(a.host, "lock-main.js", helper="lock-helper.js",
                   extra_env={"DBUS_SYSTEM_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"]})
    finally:
        stop.set()
        t.join()
    check(r["otherReady"], "the second window never got ready")
    check(sorted(r["windows"]) == ["main", "sheet-test"], f"windows: {r['windows']}")
    if expect_lock:
        check(r["main"] >= 1 and r["other"] >= 1, f"lock-sheets must reach both windows: {r}")
        check(all(p is None for p in r["payloads"]), f"lock-sheets carries no payload: {r['payloads']}")
    else:
        check(r["main"] == 0 and r["other"] == 0, f"no lock-sheets expected: {r}")


def case_incoming_links(a):
    first = "vorlin://localhost/s/abcdefghij01"
    later = "VORLIN://localhost/s/abcdefghij02"
    third = "vorlin:s/abcdefghij03"
    home = tempfile.mkdtemp(prefix="vorlin-window-")
    env = dict(os.environ, VORLIN_TEST_DRIVER=os.path.join(HERE, "links-main.js"),
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"), NO_AT_BRIDGE="1")
    primary = subprocess.Popen([a.host, first, "--unrelated"], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        bus = Bus()
        for _ in range(400):
            if bus.has_owner(APP_ID):
                break
            if primary.poll() is not None:
                fail("the first instance ended early: " + primary.stderr.read())
            time.sleep(0.05)
        check(bus.has_owner(APP_ID), "the first instance never took the application's name on the bus")
        # Later launches: one with links (only those of the app's scheme count), one without
        # any (brings the running app forward), one more with a link. Each hands over and ends.
        for args in ([later, "https://vorlin.yuxo.com/s/abcdefghij09", "notes.md"], [], [third]):
            started = time.monotonic()
            p = run_host(a.host, args=args, timeout=30)
            check(p.returncode == 0, f"later launch {args}: exit {p.returncode}: {p.stderr}")
            check(time.monotonic() - started < 20, f"later launch {args} did not end promptly")
        out, err = primary.communicate(timeout=60)
    finally:
        if primary.poll() is None:
            primary.kill()
    check(primary.returncode == 0, f"first instance exited {primary.returncode}: {err}")
    r = json.loads([l for l in out.splitlines() if l.strip()][-1])
    check(r["calls"] == [[first], [later], [third]], f"links handed to the main window: {r['calls']}")
    check(r["session"] == first, f"the session's launch-link record: {r['session']}")
    check(r["windows"] == ["main"], f"a later launch must not open windows: {r['windows']}")


def case_lock_iconified(a):
    """All windows iconified locks the sheets: needs a window manager, so this case runs on a
    display of its own with openbox managing it."""
    with managed_display() as display:
        home = tempfile.mkdtemp(prefix="vorlin-window-")
        env = dict(os.environ, DISPLAY=display, VORLIN_TEST_DRIVER=os.path.join(HERE, "lock-iconify.js"),
                   VORLIN_TEST_HELPER=os.path.join(HERE, "lock-helper.js"), XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), NO_AT_BRIDGE="1")
        host = subprocess.Popen([a.host], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            clients = []
            for _ in range(800):  # the third window says both pages listen
                clients = x_clients(display)
                if len(clients) >= 3:
                    break
                time.sleep(0.05)
            check(len(clients) == 3, f"managed windows: {clients}")
            import gi
            gi.require_version("Gdk", "3.0")
            gi.require_version("GdkX11", "3.0")
            from gi.repository import Gdk, GdkX11
            gdk = Gdk.Display.open(display)
            windows = [GdkX11.X11Window.foreign_new_for_display(gdk, xid) for xid in clients]
            for w in windows[:-1]:
                w.iconify()
            gdk.flush()
            time.sleep(1.5)  # one window still shown: no lock yet
            all_hidden_at = time.time() * 1000
            windows[-1].iconify()
            gdk.flush()
            out, err = host.communicate(timeout=60)
        finally:
            if host.poll() is None:
                host.terminate()
                host.wait()
    check(host.returncode == 0, f"host exited {host.returncode}: {err}")
    r = json.loads([l for l in out.splitlines() if l.strip()][-1])
    check(r["otherReady"], "the second window never got ready")
    by_window = {w: [e for e in r["events"] if e["window"] == w] for w in ("main", "other")}
    check(len(by_window["main"]) == 1 and len(by_window["other"]) == 1,
          f"one lock-sheets per window once all are iconified: {r['events']}")
    check(any(e["window"] == "pdf-test" for e in r["events"]), f"the hidden window gets lock-sheets too: {r['events']}")
    check(all(e["at"] >= all_hidden_at - 100 for e in r["events"]),
          f"lock-sheets came before every window was iconified: {r['events']} (all hidden at {all_hidden_at})")
    check(all(e["payload"] is None for e in r["events"]), f"lock-sheets carries no payload: {r['events']}")


def x_windows_named(display, names):
    """Top-level X windows by title (no window manager needed)."""
    import re
    out = subprocess.run(["xwininfo", "-display", display, "-root", "-tree"], capture_output=True, text=True).stdout
    found = {}
    for m in re.finditer(r'^\s+(0x[0-9a-f]+) "([^"]*)"', out, re.M):
        if m.group(2) in names:
            found.setdefault(m.group(2), int(m.group(1), 16))
    return found


def net_wm_icon(display, xid):
    out = subprocess.run(["xprop", "-display", display, "-id", hex(xid), "-f", "_NET_WM_ICON", "32c", " = $0+",
                          "_NET_WM_ICON"], capture_output=True, text=True).stdout
    if "=" not in out:
        return None
    return [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()]


def case_icon(a):
    """Every window shows the icon of the bundle's first PNG; the main window keeps its
    record's minimum size."""
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    png = GdkPixbuf.Pixbuf.new_from_file(os.path.join(HERE, "..", "..", "..", "app-config", "icons", "32x32.png"))
    png = png.add_alpha(False, 0, 0, 0)
    data, stride = png.get_pixels(), png.get_rowstride()
    expected = [32, 32]
    for y in range(32):
        for x in range(32):
            r, g, b, al = data[y * stride + x * 4:y * stride + x * 4 + 4]
            expected.append(al << 24 | r << 16 | g << 8 | b)  # ARGB, as _NET_WM_ICON holds it
    home = tempfile.mkdtemp(prefix="vorlin-window-")
    env = dict(os.environ, VORLIN_TEST_DRIVER=os.path.join(HERE, "icon.js"), XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), NO_AT_BRIDGE="1")
    host = subprocess.Popen([a.host], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    icons = {}
    hints = ""
    try:
        display = os.environ["DISPLAY"]
        # GTK sets the size hints when it first sizes the window, which may come after the
        # title and the icon, and a window not sized yet may show hints of its own (a fixed
        # size of a few hundred pixels): wait until both windows show their icons and the
        # main window its record's minimum size.
        for _ in range(400):
            found = x_windows_named(display, ("Vorlin", "Vorlin sheet"))
            icons = {name: net_wm_icon(display, xid) for name, xid in found.items()}
            if "Vorlin" in found:
                hints = subprocess.run(["xprop", "-display", display, "-id", hex(found["Vorlin"]),
                                        "WM_NORMAL_HINTS"], capture_output=True, text=True).stdout
            if len(icons) == 2 and all(icons.values()) and "minimum size: 900 by 600" in hints:
                break
            time.sleep(0.05)
    finally:
        host.terminate()
        host.wait()
    # The main window's record: at least 900 × 600, no upper limit.
    check("minimum size: 900 by 600" in hints and "maximum size" not in hints, f"main window size hints: {hints}")
    check(sorted(icons) == ["Vorlin", "Vorlin sheet"], f"windows found: {sorted(icons)}")
    for name, icon in icons.items():
        check(icon == expected, f"{name}: the window icon is not icons/32x32.png ({icon[:2] if icon else icon})")


def case_startup_failures(a):
    # (probe mode, expected exit status, text standard error must hold)
    rows = [
        ("no-main", None, "no main window"),
        ("bad-context", 101, "the generated application context failed during creation"),
    ]
    for mode, status, text in rows:
        p = run_host(a.probe, args=[mode])
        check(p.returncode != 0, f"{mode}: the process must fail")
        if status is not None:
            check(p.returncode == status, f"{mode}: exit status {p.returncode}, expected {status}")
        check(text in p.stderr, f"{mode}: stderr lacks {text!r}: {p.stderr}")
    # No display to open windows on: building the application fails.
    env = {"DISPLAY": "", "WAYLAND_DISPLAY": "", "GDK_BACKEND": "x11"}
    p = run_host(a.host, extra_env=env)
    check(p.returncode != 0 and "error while running Vorlin" in p.stderr, f"no display: {p.returncode} {p.stderr}")


CASES = {
    "page": case_page,
    "commands": case_commands,
    "assets": case_assets,
    "engine": case_engine,
    "engine-failure": case_engine_failure,
    "missing-page": case_missing_page,
    "foreign-frame": case_foreign_frame,
    "page-scripts": case_page_scripts,
    "net": case_net,
    "storage": case_storage,
    "theme": case_theme,
    "startup-failures": case_startup_failures,
    "incoming-links": case_incoming_links,
    "icon": case_icon,
    "configured-address": case_configured_address,
    "without-bus": case_without_bus,
    "lock-iconified": case_lock_iconified,
    "page-text": case_page_text,
}
for source, from_owner, expect in [("sleep", True, True), ("session-lock", True, True), ("screensaver", True, True),
                                   ("gnome-screensaver", True, True), ("sleep", False, False),
                                   ("screensaver", False, False), ("waking", True, False),
                                   ("screensaver-off", True, False)]:
    label = f"lock-{source}" + ("" if from_owner else "-non-owner")
    CASES[label] = (lambda s, o, e: lambda a: lock_case(a, s, o, e))(source, from_owner, expect)


CASES.update(platform_cases.CASES)
CASES.update(device_cases.CASES)
CASES.update(lock_pin_cases.CASES)
CASES.update(onboarding_cases.CASES)
CASES.update(print_cases.CASES)
CASES.update(settings_cases.CASES)
CASES.update(share_cases.CASES)
CASES.update(shell_cases.CASES)
CASES.update(signin_cases.CASES)
# Cases whose stand-in server takes localhost:8790 run in a network namespace of their own.
PRIVATE_NETWORK = ({"net"} | platform_cases.PRIVATE_NETWORK | device_cases.PRIVATE_NETWORK
                   | lock_pin_cases.PRIVATE_NETWORK | onboarding_cases.PRIVATE_NETWORK | print_cases.PRIVATE_NETWORK
                   | settings_cases.PRIVATE_NETWORK | share_cases.PRIVATE_NETWORK | shell_cases.PRIVATE_NETWORK
                   | signin_cases.PRIVATE_NETWORK)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("case", choices=sorted(CASES) + ["list"])
    a = ap.parse_args()
    if a.case == "list":
        print("\n".join(sorted(CASES)))
        return
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        fail("needs a display and a session bus: run under xvfb-run -a dbus-run-session --")
    if a.case in PRIVATE_NETWORK:
        in_private_network(sys.argv)
    # Every case gets a session bus of its own: the app keeps one instance per bus, and the
    # cases run side by side. It starts no service on demand (such as a Secret Service on
    # the machine's own keyrings).
    with private_bus() as address:
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        CASES[a.case](a)
    print("ok " + a.case)


if __name__ == "__main__":
    main()
