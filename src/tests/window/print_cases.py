"""The print cases of the window tests: a sheet's real print page made a PDF through the
page's Platform and the host's save_pdf, the print dialog of print_window, and a sheet's
Markdown through the export helpers; and what the cases of the sign-in window share with
them: finding a top-level window by its title and closing it as its close button does."""

import ctypes
import ctypes.util
import json
import os
import subprocess
import tempfile
import time

from platform_cases import x_windows_titled
from window_support import StandIn, check, driven, driver_file, finished, host_env, running_host

# Cases that take localhost:8790, each in a network namespace of its own.
PRIVATE_NETWORK = {"print-dialog"}

NOT_CHOSEN = "was not chosen in a save dialog"

DOCUMENT = {
    "title": "Lisbon flat",
    "lines": [{"text": "rent = 1200 EUR", "answer": "€1,200.00"}, {"text": "", "answer": None},
              {"text": "  // three of us", "answer": None}, {"text": "rent / 3", "answer": "€400.00"}],
    "tags": [{"name": "#home", "total": "€1,200.00"}],
    "people": [],
}


def wait_for_window(display, title, present=True, timeout=20):
    """The X id of the top-level window with this title once it is there (or None once it
    has gone, with present=False)."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        ids = x_windows_titled(display, title)
        if present and ids:
            return ids[0]
        if not present and not ids:
            return None
        time.sleep(0.1)
    check(False, f"the window {title!r} {'never showed' if present else 'did not go away'}")


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def close_window(display, xid):
    """Asks the window to close as its close button does (WM_DELETE_WINDOW)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x11.XOpenDisplay(display.encode())
    check(d, f"cannot open the display {display}")
    event = _Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = xid
    event.xclient.message_type = x11.XInternAtom(d, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(d, xid, 0, 0, ctypes.byref(event))
    x11.XFlush(d)
    x11.XCloseDisplay(d)


def case_pdf(a):
    root = tempfile.mkdtemp(prefix="vorlin-window-")
    folder = os.path.join(root, "out")
    os.makedirs(folder)
    chosen = [os.path.join(folder, "Lisbon flat.pdf"), os.path.join(folder, "x.PDF"),
              os.path.join(folder, "missing", "Lisbon flat.pdf")]
    unchosen = os.path.join(folder, "unchosen.pdf")
    answers = [{"save": path, "filter": 0} for path in chosen]
    driver = driver_file("platform-prelude.js", "print-pdf.js",
                         args={"document": DOCUMENT, "suggested": ["Lisbon flat.pdf"] * 3, "unchosen": unchosen})
    before = os.umask(0o027)
    try:
        rows = driven(a.host, driver, home=root, extra_env={"VORLIN_TEST_DIALOG_ANSWERS": json.dumps(answers)})
    finally:
        os.umask(before)
    saved, capitals, missing, refused = rows
    for row in rows:
        check(row["left"] == {"keys": [], "windows": ["main"]},
              f"no print job and no print window may be left: {row}")
    check(saved["path"] == chosen[0] and saved["saved"] == {"ok": True}, f"the PDF: {saved}")
    info = subprocess.run(["pdfinfo", chosen[0]], capture_output=True, text=True)
    pages = [int(l.split()[-1]) for l in info.stdout.splitlines() if l.startswith("Pages:")]
    check(info.returncode == 0 and pages and pages[0] >= 1, f"not a PDF with pages: {info.stdout} {info.stderr}")
    text = " ".join(subprocess.run(["pdftotext", chosen[0], "-"], capture_output=True, text=True).stdout.split())
    for part in ("Lisbon flat", "rent = 1200 EUR", "€1,200.00", "rent / 3", "€400.00", "#home", "Made with Vorlin"):
        check(part in text, f"the PDF's text lacks {part!r}: {text}")
    mode = os.stat(chosen[0]).st_mode & 0o777
    check(mode == 0o640, f"the file's mode under the umask 027: {oct(mode)}")

    check(capitals["path"] == chosen[1] and capitals["saved"] == {"ok": True}, f"x.PDF: {capitals}")
    check(sorted(os.listdir(folder)) == ["Lisbon flat.pdf", "x.PDF"], f"files written: {os.listdir(folder)}")
    with open(chosen[1], "rb") as f:
        check(f.read(5) == b"%PDF-", "x.PDF holds no PDF")
    check(missing["saved"] == {"ok": False, "type": "string", "error": "No such file or directory"},
          f"into a missing folder: {missing}")
    check(refused["saved"]["ok"] is False and refused["saved"]["type"] == "string"
          and refused["saved"]["error"] == f'"{unchosen}" {NOT_CHOSEN}', f"a path never chosen: {refused}")
    check(not os.path.exists(unchosen), "the path never chosen was written")


def case_dialog(a):
    display = os.environ["DISPLAY"]
    env = host_env(driver_file("platform-prelude.js", "print-dialog.js", args={"document": DOCUMENT}))
    with StandIn() as server, running_host(a.host, env) as host:
        printed = server.report("printed")
        dialog = wait_for_window(display, "Print")
        server.release("seen")
        still = server.report("still-open")
        close_window(display, dialog)
        wait_for_window(display, "Print", present=False)
        server.release("closed")
        r = finished(host)
    check(printed["print"] == {"ok": True}, f"print answers once the dialog is asked for: {printed}")
    label = printed["label"]
    check(label.startswith("pdf-") and sorted(printed["windows"]) == ["main", label],
          f"the shown print window: {printed}")
    check(still["windows"] == printed["windows"] and still["keys"] == [],
          f"while the dialog is open the window stays and the job is gone: {still}")
    check(r["after"] == printed["windows"], f"the print window stays after the dialog closed: {r['after']}")
    check(r["noWindow"] == {"ok": False, "type": "string", "error": "no such window"}, f"{r['noWindow']}")
    for key in ("sheet", "capitals"):
        check(r[key] == {"ok": False, "type": "string", "error": "not a print window"}, f"{key}: {r[key]}")


def case_markdown(a):
    root = tempfile.mkdtemp(prefix="vorlin-window-")
    folder = os.path.join(root, "out")
    os.makedirs(folder)
    chosen = os.path.join(folder, "Caf\u00e9- \u00e9t\u00e9 - plan.md")
    log = os.path.join(root, "dialogs.jsonl")
    answers = [{"save": chosen, "filter": 0}, {"save": None}]
    title = "Caf\u00e9: \u00e9t\u00e9 / plan"
    answer = lambda text: {"answer": {"text": text}}
    args = {"title": title, "text": "loyer = 1200 \u20ac\n\nloyer / 3 | chacun",
            "result": {"lines": [answer("\u20ac1,200.00"), {"answer": None}, answer("\u20ac400.00")],
                       "tags": [{"tag": "maison", "total": {"text": "\u20ac1,200.00"}}], "people": []}}
    r = driven(a.host, driver_file("platform-prelude.js", "window-driver-prelude.js", "export-markdown.js", args=args),
               home=root, extra_env={"VORLIN_TEST_DIALOG_ANSWERS": json.dumps(answers), "VORLIN_TEST_DIALOG_LOG": log})
    check(r["picked"] == {"ok": True, "value": chosen} and r["saved"] == {"ok": True},
          f"the Markdown file: {r}")
    with open(log) as f:
        asked = [json.loads(line) for line in f]
    check([x["defaultPath"] for x in asked] == [os.path.basename(chosen)] * 2
          and all(x["filters"] == [{"name": "Markdown", "extensions": ["md"]}] for x in asked),
          f"the dialog offers the title's file name and Markdown alone: {asked}")
    expected = ("# Caf\u00e9: \u00e9t\u00e9 / plan\n\n| Line | Answer |\n| --- | ---: |\n"
                "| loyer = 1200 \u20ac | \u20ac1,200.00 |\n\n| Line | Answer |\n| --- | ---: |\n"
                "| loyer / 3 \\| chacun | \u20ac400.00 |\n\n## By tag\n\n- #maison: \u20ac1,200.00\n")
    with open(chosen, "rb") as f:
        written = f.read()
    check(written == expected.encode("utf-8"), f"the file's bytes (UTF-8): {written!r}")
    check(r["cancelled"] == {"ok": True, "value": None}, f"a cancelled dialog answers null: {r['cancelled']}")
    check(os.listdir(folder) == [os.path.basename(chosen)], f"files written: {os.listdir(folder)}")


CASES = {
    "print-pdf": case_pdf,
    "print-dialog": case_dialog,
    "export-markdown": case_markdown,
}
