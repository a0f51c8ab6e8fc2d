"""The platform cases of the window tests: a real page drives its own Platform object (the
shell's HTTP, WebSocket, clipboard, dialog, file, opener, link, updater and window services)
against stand-ins for the outside world. Cases that need the app's local-server address run
in a network namespace of their own (see window_support.in_private_network)."""

import base64
import hashlib
import json
import os
import shutil
import subprocess
import tempfile
import time

from window_support import (APP_ID, REPO, StandIn, check, driver_file, driven, finished, host_env, managed_display,
                            running_host, skip)

# Cases that take localhost:8790, each in a network namespace of its own.
PRIVATE_NETWORK = {"platform-http", "platform-socket", "platform-clipboard", "platform-links", "platform-updater",
                   "platform-sheet-window", "platform-drag"}

PNG = base64.b64decode("iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAABHNCSVQICAgIfAhkiAAAABlJREFUCJkFwQENAAAIwC"
                       "DcLG7yCyJpR+IeP4AGgY6DXyYAAAAASUVORK5CYII=")


def pixels(png_bytes):
    """Width, height and RGBA bytes of a PNG."""
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    loader = GdkPixbuf.PixbufLoader.new_with_type("png")
    loader.write(png_bytes)
    loader.close()
    pb = loader.get_pixbuf()
    if not pb.get_has_alpha():
        pb = pb.add_alpha(False, 0, 0, 0)
    stride, data = pb.get_rowstride(), pb.get_pixels()
    rows = [data[y * stride:y * stride + pb.get_width() * 4] for y in range(pb.get_height())]
    return pb.get_width(), pb.get_height(), b"".join(rows)


def refused(r):
    return r["ok"] is False and r["type"] == "string" and "is not allowed by the scope" in r["error"]


def with_stand_in(a, driver, **stand_in):
    """Runs the host with the prelude and `driver` while the stand-in server runs."""
    with StandIn(**stand_in) as server:
        return driven(a.host, driver_file("platform-prelude.js", driver)), server


def case_http(a):
    r, server = with_stand_in(a, "platform-http.js")
    for key in ("numeric", "otherHost"):
        check(refused(r[key]), f"{key} must be refused by the scope: {r[key]}")
    check(not server.logged(lambda l: "refused=" in (l.get("path") or "")),
          "a refused address reached the server")
    p = r["posted"]
    check(p["ok"] and p["value"]["status"] == 201, f"POST: {p}")
    echo = p["value"]["body"]
    check(echo["method"] == "POST" and echo["url"] == "/api/echo?x=1" and echo["body"] == '{"a":1}', f"echo: {echo}")
    check(echo["headers"]["origin"] == "vorlin://localhost", f"the API request's Origin: {echo['headers']}")
    check(p["value"]["url"] == "http://localhost:8790/api/echo?x=1", f"final address: {p['value']['url']}")
    into = r["redirectIn"]
    check(into["ok"] and into["value"]["status"] == 201 and into["value"]["url"].endswith("/api/echo?via=redirect"),
          f"a redirect within the allow list is followed, and the answer names where it ended: {into}")
    post = r["redirectPost"]
    check(post["ok"] and post["value"]["body"]["method"] == "GET" and post["value"]["body"]["body"] == "",
          f"a 303 after a POST asks again with GET and no body: {post}")
    check(refused(r["redirectOut"]), f"a 302 to an unlisted host must fail: {r['redirectOut']}")
    check(refused(r["redirectNumeric"]), f"a 307 to the loopback number must fail: {r['redirectNumeric']}")
    check(not server.logged(lambda l: l.get("path") == "/api/echo" or "stolen" in (l.get("path") or "")),
          "a refused redirect target was asked")
    loop = r["redirectLoop"]
    check(loop["ok"] is False and "redirected more than 5 times" in loop["error"], f"redirect loop: {loop}")
    check(len(server.logged(lambda l: l.get("path") == "/api/redirect-loop")) == 6, "the loop was not cut after 5 hops")
    png = r["png"]
    check(png["ok"] and png["value"]["type"] == "image/png" and base64.b64decode(png["value"]["body"]) == PNG,
          f"PNG bytes must come back unchanged: {png}")
    check(r["empty"] == {"ok": True, "value": {"status": 204, "url": "http://localhost:8790/api/empty",
                                               "type": None, "body": None}}, f"204: {r['empty']}")
    for key in ("oversize", "oversizeAnnounced"):
        check(r[key]["ok"] is False and r[key]["error"] == "the answer is larger than 32 MiB", f"{key}: {r[key]}")
    check(r["after"], "the service must keep working after an oversize answer")


def case_socket(a):
    with StandIn() as server:
        r = driven(a.host, driver_file("platform-prelude.js", "platform-socket.js"),
                   extra_env={"VORLIN_TEST_SOCKET_KEEPALIVE": "1"})
        closed_by_client = server.wait_for(lambda l: l.get("closed") == "/api/ws/echo?by=client", 10)
    check(r["echo"] == ["hello Bearer tok", "text frame", [1, 2, 3], {"close": 4403}],
          f"first frame, text and binary both ways, the close code: {r['echo']}")
    # Without a token the header is "Bearer " (HTTP drops the trailing blank on the way).
    check(r["dropped"] == ["hello Bearer", {"close": 1006}], f"without a token, then a dropped connection: {r['dropped']}")
    check(r["noCode"][-1] == {"close": 1006}, f"a close without a code: {r['noCode']}")
    check(closed_by_client["code"] == 1000 and closed_by_client["reason"] == "Disconnected by client",
          f"the client closes with 1000 and its reason: {closed_by_client}")
    silent = r["silent"]
    check(silent["got"] == ["hello Bearer tok", {"close": 1006}] and silent["ms"] < 8000,
          f"a silent peer must end in 1006 after two keepalive intervals: {silent}")
    check(r["refused"]["ok"] is False and r["refused"]["status"] == 401, f"a 401 opening: {r['refused']}")
    for key in ("numeric", "otherHost", "wrongScheme"):
        check(refused(r[key]) and r[key].get("status") is None, f"{key} must be refused before connecting: {r[key]}")
    check(not server.logged(lambda l: "refused=" in (l.get("upgrade") or "")), "a refused socket reached the server")


def case_files(a):
    root = tempfile.mkdtemp(prefix="vorlin-window-")
    home = os.path.join(root, "home")
    os.makedirs(home)
    notes = os.path.join(home, "notes")
    log = os.path.join(root, "dialogs.jsonl")
    answers = [{"save": notes, "filter": 0}, {"save": os.path.join(home, "Rent.png"), "filter": 0}, {"save": None},
               {"save": notes, "filter": 0}, {"confirm": False}, {"save": notes, "filter": 0}, {"confirm": True}]
    unchosen = os.path.join(root, "unchosen.md")
    r = driven(a.host, driver_file("platform-prelude.js", "platform-files.js",
                                   args={"png": list(PNG), "unchosen": unchosen}),
               home=root, extra_env={"HOME": home, "VORLIN_TEST_DIALOG_ANSWERS": json.dumps(answers),
                                     "VORLIN_TEST_DIALOG_LOG": log})
    md = notes + ".md"
    check(r["notes"] == {"ok": True, "value": md}, f"a name without the filter's extension gets it: {r['notes']}")
    check(r["notesWritten"]["ok"], f"writing the chosen Markdown file: {r['notesWritten']}")
    with open(md) as f:
        check(f.read() == "# Notes\nrent = 1200\n", "the Markdown file's text")
    check(r["share"] == {"ok": True, "value": os.path.join(home, "Rent.png")} and r["shareWritten"]["ok"],
          f"the chosen PNG file: {r['share']} {r['shareWritten']}")
    with open(os.path.join(home, "Rent.png"), "rb") as f:
        check(f.read() == PNG, "the PNG file's bytes")
    for key, path in (("sibling", os.path.join(home, "other.md")), ("unchosen", unchosen)):
        check(r[key]["ok"] is False and "neither chosen in a save dialog" in r[key]["error"], f"{key}: {r[key]}")
        check(not os.path.exists(path), f"{key}: {path} was created")
    check(r["cancelled"] == {"ok": True, "value": None}, f"a cancelled dialog answers null: {r['cancelled']}")
    check(r["keptExisting"] == {"ok": True, "value": None}, f"declining to replace notes.md: {r['keptExisting']}")
    check(r["replacing"] == {"ok": True, "value": md}, f"agreeing to replace notes.md: {r['replacing']}")
    with open(log) as f:
        requests = [json.loads(l) for l in f]
    check(requests[0] == {"title": "Save", "defaultPath": "notes.md",
                          "filters": [{"name": "Markdown", "extensions": ["md"]}]},
          f"the dialog shows the suggested name and the kind's one filter: {requests[0]}")
    check(requests[1]["filters"] == [{"name": "PNG image", "extensions": ["png"]}], f"{requests[1]}")


OPENED_TYPES = ["application/pdf", "text/markdown", "image/png", "x-scheme-handler/https", "x-scheme-handler/mailto",
                "x-scheme-handler/tel"]


def recording_handler(root, types=OPENED_TYPES):
    """The default application of every type the opener may hand over (or of `types`), in the
    folders of `root`: it writes what it was given to `root`/opened.log."""
    apps, config = os.path.join(root, "data", "applications"), os.path.join(root, "config")
    os.makedirs(apps)
    os.makedirs(config)
    log = os.path.join(root, "opened.log")
    script = os.path.join(root, "recorder.sh")
    with open(script, "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$@\" >> '{log}'\n")
    os.chmod(script, 0o755)
    with open(os.path.join(apps, "recorder.desktop"), "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName=Recorder\nExec={script} %u\n"
                f"MimeType={';'.join(types)};\n")
    with open(os.path.join(config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n" + "".join(f"{t}=recorder.desktop\n" for t in types))
    return log, config


def case_opener(a):
    root = tempfile.mkdtemp(prefix="vorlin-window-")
    home = os.path.join(root, "home")
    os.makedirs(home)
    log, config = recording_handler(root)
    media = f"/media/vorlin-window-{os.getpid()}"
    try:
        os.makedirs(media)
    except OSError:
        skip("cannot make a folder under /media")
    try:
        # Contents of their kinds: the default application is chosen by name and by content.
        for path, data in ((os.path.join(home, "x.pdf"), b"%PDF-1.4\n"), (os.path.join(home, "x.png"), PNG),
                           (os.path.join(media, "x.md"), b"# Rent\n")):
            with open(path, "wb") as f:
                f.write(data)
        os.symlink("/etc/passwd", os.path.join(home, "y.pdf"))
        allowed = [os.path.join(home, "x.pdf"), os.path.join(media, "x.md"), "https://yuxo.com/privacy",
                   "mailto:ada@example.org", "tel:+4930123456"]
        paths = [os.path.join(home, "x.pdf"), os.path.join(media, "x.md"), os.path.join(home, "x.png"), "/etc/x.pdf",
                 os.path.join(home, "y.pdf")]
        urls = ["https://yuxo.com/privacy", "mailto:ada@example.org", "tel:+4930123456",
                "file://" + os.path.join(home, "x.pdf")]
        rows = driven(a.host, driver_file("platform-prelude.js", "platform-opener.js", args={"paths": paths, "urls": urls}),
                      home=root, extra_env={"HOME": home, "XDG_CONFIG_HOME": config})
        for row in rows[:-2]:
            expect = row["target"] in allowed
            check(row["ok"] is expect, f"{row['target']}: {'opened' if expect else 'refused'} expected: {row}")
        check(all(row["member"]["ok"] and row["member"].get("value") is None for row in rows[-2:]),
              f"the members ignore refusals: {rows[-2:]}")
        opened = []
        for _ in range(100):
            if os.path.exists(log):
                with open(log) as f:
                    opened = [l.strip().removeprefix("file://") for l in f if l.strip()]
            if len(opened) >= len(allowed):
                break
            time.sleep(0.05)
        time.sleep(0.3)  # nothing more may come
        with open(log) as f:
            opened = [l.strip().removeprefix("file://") for l in f if l.strip()]
        check(sorted(opened) == sorted(allowed), f"handed to the default applications: {opened}")
    finally:
        shutil.rmtree(media, ignore_errors=True)


def case_clipboard(a):
    if not shutil.which("xclip"):
        skip("needs xclip")
    r, _ = with_stand_in(a, "platform-clipboard.js")
    check(r["readText"] == r["sent"], f"the text read back: {r['readText']!r}")
    check(pixels(base64.b64decode(r["readPng"])) == pixels(PNG), "the image read back has other pixels")
    check(r["notPng"]["ok"] is False and r["notPng"]["type"] == "string", f"bytes that are no PNG: {r['notPng']}")


def install_copy(a, root):
    """Installs the host into `root`/prefix with scripts/install.sh; the environment that
    finds its desktop entry (as gio and the updater see it) and the installed program."""
    prefix = os.path.join(root, "prefix")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(prefix, "share"), XDG_CONFIG_HOME=os.path.join(root, "config"))
    p = subprocess.run(["bash", os.path.join(REPO, "scripts", "install.sh"), "--prefix", prefix, "--binary", a.host],
                       env=env, capture_output=True, text=True)
    check(p.returncode == 0, f"install.sh failed: {p.stdout} {p.stderr}")
    return env, os.path.join(prefix, "bin", "vorlin")


def case_links(a):
    for tool in ("gio", "xdg-mime", "update-desktop-database"):
        if not shutil.which(tool):
            skip("needs gio, xdg-mime and update-desktop-database")
    root = tempfile.mkdtemp(prefix="vorlin-window-")
    gio_env, program = install_copy(a, root)
    with open(os.path.join(root, "prefix", "share", "applications", f"{APP_ID}.desktop")) as f:
        check(f'Exec="{program}" %U' in f.read(), "the desktop entry must name the installed program")
    launch = ["vorlin://s/LaunchLink01", "vorlin://localhost/s/LaunchLink02"]
    opened, while_away = "vorlin://s/AbCdEfGhIj12", "vorlin://s/WhileAway003"
    env = host_env(driver_file("platform-prelude.js", "platform-links.js"), home=root)
    with StandIn() as server, running_host(program, env, launch) as host:
        launched = server.report("launched")
        check(subprocess.run(["gio", "open", opened], env=gio_env).returncode == 0, "gio open failed")
        server.release("opened")
        calls_opened = server.report("opened")
        reloaded = server.report("reloaded")
        server.report("away")
        # A later launch hands a link over while no page of the app listens.
        subprocess.run([program, while_away], env=gio_env, timeout=30)
        server.release("sent")
        r = finished(host)
    check(launched == [launch], f"the launch links, both in one call: {launched}")
    check(calls_opened == [launch, [opened]], f"the link gio opened reaches the running main page: {calls_opened}")
    check(reloaded == [], f"a reload hands the launch links no second time: {reloaded}")
    check(r["back"] == [[while_away]], f"the link sent while the page was away, once it is back: {r['back']}")
    check(r["session"] == " ".join(launch), f"the session's launch-link record: {r['session']}")


def minisign(*args, cwd):
    p = subprocess.run(["minisign", *args], cwd=cwd, capture_output=True, text=True, input="")
    check(p.returncode == 0, f"minisign {' '.join(args)}: {p.stdout} {p.stderr}")


def update_feed(root, program):
    """The files of a stand-in release feed: key pairs made here, and for each scenario a
    manifest and its package. "good" offers 0.1.15, a program that leaves a mark."""
    feed = os.path.join(root, "feed")
    os.makedirs(feed)
    for key in ("key", "other"):
        minisign("-G", "-W", "-p", f"{key}.pub", "-s", f"{key}.sec", cwd=feed)
    with open(os.path.join(feed, "pkg-good.bin"), "w") as f:
        f.write('#!/bin/sh\nprintf \'relaunched with %s arguments\\n\' "$#" > "$VORLIN_UPDATE_MARK"\n')

    def signed(name, comment, key="key", package="pkg-good.bin"):
        minisign("-S", "-s", f"{key}.sec", "-m", package, "-x", f"{name}.minisig", "-t", comment, cwd=feed)
        with open(os.path.join(feed, f"{name}.minisig")) as f:
            return f.read()

    good = signed("good", "vorlin 0.1.15")
    with open(os.path.join(feed, "pkg-tampered.bin"), "w") as f, open(os.path.join(feed, "pkg-good.bin")) as g:
        f.write(g.read() + "# changed\n")
    scenarios = {
        "good": ("0.1.15", "pkg-good.bin", good),
        "unsigned": ("0.1.15", "pkg-good.bin", "not a signature"),
        "tampered": ("0.1.15", "pkg-tampered.bin", good),
        "other-key": ("0.1.15", "pkg-good.bin", signed("other", "vorlin 0.1.15", key="other")),
        "tampered-comment": ("0.1.15", "pkg-good.bin", good.replace("vorlin 0.1.15", "vorlin 0.1.16")),
        "wrong-version": ("0.1.15", "pkg-good.bin", signed("wrong", "vorlin 0.1.13")),
        "older": ("0.1.13", "pkg-good.bin", signed("older", "vorlin 0.1.13")),
        "equal": ("0.1.14", "pkg-good.bin", signed("equal", "vorlin 0.1.14")),
    }
    for name, (version, package, signature) in scenarios.items():
        manifest = {"version": version, "notes": "", "pub_date": "2026-12-01T00:00:00Z", "platforms": {
            "linux-x86_64": {"url": f"http://localhost:8790/files/{package}",
                             "signature": base64.b64encode(signature.encode()).decode()}}}
        with open(os.path.join(feed, f"latest-{name}.json"), "w") as f:
            json.dump(manifest, f)
    with open(os.path.join(feed, "key.pub"), "rb") as f:
        key = base64.b64encode(f.read()).decode()
    return feed, key, [n for n in scenarios if n != "good"]


def case_updater(a):
    if not shutil.which("minisign"):
        skip("needs minisign")
    # A run from the build tree does not update itself.
    r = driven(a.host, driver_file("platform-prelude.js", "platform-no-updates.js"))
    check(r == {"updates": False, "features": {"updates": False}}, f"a build-tree run: {r}")
    root = tempfile.mkdtemp(prefix="vorlin-window-")
    _, program = install_copy(a, root)
    with open(program, "rb") as f:
        original = hashlib.sha256(f.read()).hexdigest()
    feed, key, refused_scenarios = update_feed(root, program)
    mark = os.path.join(root, "relaunched.txt")
    env = host_env(driver_file("platform-prelude.js", "platform-updater.js", args={"refused": refused_scenarios}),
                   home=root, extra_env={"VORLIN_TEST_UPDATE_FEED": "http://localhost:8790/vorlin/latest.json",
                                         "VORLIN_TEST_UPDATE_KEY": key, "VORLIN_UPDATE_MARK": mark})
    with StandIn(files=feed, installed=program) as server, \
            running_host(program, env, ["vorlin://s/LaunchLink01"]) as host:
        r = server.report("updated")
        _, err = host.communicate(timeout=60)
    for name in refused_scenarios:
        row = r["refused"][name]
        if name in ("older", "equal"):
            check(row["check"] == {"ok": True, "value": None}, f"{name}: no update to offer: {row}")
        else:
            check(row["check"]["ok"] is False and row["check"]["type"] == "string", f"{name} must be refused: {row}")
        check(row["installed"] == original, f"{name}: the installed program was replaced")
    check(r["refused"]["wrong-version"]["check"]["error"].startswith("the update package's signature is for"),
          f"a package signed for another version: {r['refused']['wrong-version']}")
    check(r["good"] == [{"ok": True, "value": "0.1.15"}] * 2, f"two checks at once, both answered: {r['good']}")
    check(r["again"] == {"ok": True, "value": "0.1.15"}, f"a check after the install: {r['again']}")
    with open(os.path.join(feed, "pkg-good.bin"), "rb") as f:
        check(r["installed"] == hashlib.sha256(f.read()).hexdigest(), "the good package is not what is installed")
    lines = server.lines
    after_good = lines[next(i for i, l in enumerate(lines) if l.get("path") == "/scenario/good"):]
    check(len([l for l in after_good if l.get("path") == "/files/pkg-good.bin"]) == 1, "the package was downloaded twice")
    check(len([l for l in after_good if l.get("path") == "/vorlin/latest.json"]) == 1,
          "the checks joined, and a check after the install asks the feed nothing")
    check(host.returncode == 0, f"the relaunched program's status: {host.returncode} {err}")
    with open(mark) as f:
        check(f.read() == "relaunched with 0 arguments\n", "the relaunch must start the new program, without links")
    bin_dir = os.path.dirname(program)
    check(sorted(os.listdir(bin_dir)) == ["vorlin"], f"files left beside the program: {os.listdir(bin_dir)}")
    with open(program) as f:
        check(f.read().startswith("#!/bin/sh"), "the program was not replaced in one step")


def x_windows_titled(display, title):
    """The X ids of the top-level windows with this title."""
    import re
    out = subprocess.run(["xwininfo", "-display", display, "-root", "-tree"], capture_output=True, text=True).stdout
    return [int(m.group(1), 16) for m in re.finditer(r'^\s+(0x[0-9a-f]+) "([^"]*)"', out, re.M) if m.group(2) == title]


def case_sheet_window(a):
    env = host_env(driver_file("platform-prelude.js", "platform-sheet-window.js"), helper="platform-sheet-helper.js")
    with StandIn() as server, running_host(a.host, env) as host:
        page = server.report("opened")
        display = os.environ["DISPLAY"]
        hints = [subprocess.run(["xprop", "-display", display, "-id", hex(xid), "WM_NORMAL_HINTS"], capture_output=True,
                                text=True).stdout for xid in x_windows_titled(display, "Vorlin")]
        server.release("measured")
        r = finished(host)
    check(page["href"] == "vorlin://localhost/index.html#/sheets/AbCdEfGhIj12", f"the sheet window's page: {page}")
    check(page["label"].startswith("sheet-") and sorted(r["windows"]) == sorted(["main", page["label"]]),
          f"labels: {page['label']} {r['windows']}")
    check(page["size"] == [1240, 820], f"the sheet window's inner size: {page['size']}")
    check(any("minimum size: 848 by 520" in h for h in hints), f"the sheet window's minimum size: {hints}")


def window_place(display, xid):
    """Where the window's own area (inside the frame the window manager draws) is on screen."""
    import re
    out = subprocess.run(["xwininfo", "-display", display, "-id", hex(xid)], capture_output=True, text=True).stdout
    x, y = re.search(r"Absolute upper-left X:\s+(-?\d+)", out), re.search(r"Absolute upper-left Y:\s+(-?\d+)", out)
    return (int(x.group(1)), int(y.group(1))) if x and y else None


def press_and_move(display, at, by):
    """A real press of the primary button at `at` (screen), a move by `by`, and the release."""
    env = dict(os.environ, DISPLAY=display)
    xdo = lambda *args: subprocess.run(["xdotool", *map(str, args)], env=env, check=True)
    xdo("mousemove", at[0], at[1])
    time.sleep(0.2)
    xdo("mousedown", 1)
    time.sleep(0.4)  # the page asks the shell to move the window
    for step in range(1, 6):
        xdo("mousemove", at[0] + by[0] * step // 5, at[1] + by[1] * step // 5)
        time.sleep(0.05)
    time.sleep(0.2)
    xdo("mouseup", 1)
    time.sleep(0.4)


def case_drag(a):
    if not shutil.which("xdotool"):
        skip("needs xdotool")
    env_for = lambda display: host_env(driver_file("platform-prelude.js", "platform-drag.js"),
                                       extra_env={"DISPLAY": display})
    with managed_display() as display, StandIn() as server, running_host(a.host, env_for(display)) as host:
        ready = server.report("ready")
        xid = next(iter(x_windows_titled(display, "Vorlin")), None)
        check(xid is not None, "no main window on the display")
        start = window_place(display, xid)
        ratio = ready["ratio"]
        on = lambda p: (start[0] + int(p[0] * ratio), start[1] + int(p[1] * ratio))  # page → screen
        press_and_move(display, on(ready["header"]), (120, 90))
        moved = window_place(display, xid)
        on = lambda p: (moved[0] + int(p[0] * ratio), moved[1] + int(p[1] * ratio))
        press_and_move(display, on(ready["button"]), (120, 90))
        after_button = window_place(display, xid)
        server.release("done")
        r = finished(host)
    check(moved == (start[0] + 120, start[1] + 90), f"a press on the marked header moves the window: {start} → {moved}")
    check(after_button == moved, f"a press on its button leaves the window where it is: {moved} → {after_button}")
    check(r["pressed"] == ["button"], f"the button got its press: {r['pressed']}")


CASES = {
    "platform-http": case_http,
    "platform-socket": case_socket,
    "platform-files": case_files,
    "platform-opener": case_opener,
    "platform-clipboard": case_clipboard,
    "platform-links": case_links,
    "platform-updater": case_updater,
    "platform-sheet-window": case_sheet_window,
    "platform-drag": case_drag,
}
