#!/usr/bin/python3
"""Stand-ins for the system's daemons that the device cases talk to, each on the bus at
ADDRESS; prints {"ready": true} once its name is owned, then one JSON line per call it got.

    fake_daemons.py fprintd ADDRESS SCENARIO-JSON
    fake_daemons.py notifications ADDRESS

fprintd's scenario: {"device": bool, "fingers": [...], "refuseClaim": bool, "after": [step…]}
where the steps run in turn once VerifyStart has answered, each 0.3 s after the one before
(or "gap" milliseconds):
    {"status": "verify-match", "done": true}   a VerifyStatus signal from the daemon
    {"peer": "verify-match", "done": true}     the same from another connection, broadcast
                                               and sent straight to the caller
    {"quit": true}                             the daemon leaves the bus
"""

import json
import os
import sys

from gi.repository import Gio, GLib

FPRINT = "net.reactivated.Fprint"
DEVICE_PATH = "/net/reactivated/Fprint/Device/0"
FPRINT_XML = """
<node>
  <interface name="net.reactivated.Fprint.Manager">
    <method name="GetDevices"><arg type="ao" direction="out"/></method>
    <method name="GetDefaultDevice"><arg type="o" direction="out"/></method>
  </interface>
  <interface name="net.reactivated.Fprint.Device">
    <method name="ListEnrolledFingers"><arg type="s" direction="in"/><arg type="as" direction="out"/></method>
    <method name="Claim"><arg type="s" direction="in"/></method>
    <method name="Release"/>
    <method name="VerifyStart"><arg type="s" direction="in"/></method>
    <method name="VerifyStop"/>
    <signal name="VerifyStatus"><arg type="s"/><arg type="b"/></signal>
  </interface>
</node>"""
NOTIFICATIONS_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  </interface>
</node>"""


def say(record):
    print(json.dumps(record), flush=True)


def connect(address):
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def own(conn, name, loop):
    Gio.bus_own_name_on_connection(conn, name, Gio.BusNameOwnerFlags.NONE, lambda *_: say({"ready": True}),
                                   lambda *_: loop.quit())


def fprintd(address, scenario):
    loop = GLib.MainLoop()
    conn = connect(address)
    peer = connect(address)  # another client of the bus, owning nothing
    node = Gio.DBusNodeInfo.new_for_xml(FPRINT_XML)
    state = {"claimed": None}

    def error(invocation, name, text):
        invocation.return_dbus_error("net.reactivated.Fprint.Error." + name, text)

    def steps(caller):
        for step in scenario.get("after", []):
            yield step.get("gap", 300)
            if "status" in step:
                conn.emit_signal(None, DEVICE_PATH, "net.reactivated.Fprint.Device", "VerifyStatus",
                                 GLib.Variant("(sb)", (step["status"], step["done"])))
            elif "peer" in step:
                args = GLib.Variant("(sb)", (step["peer"], step["done"]))
                peer.emit_signal(None, DEVICE_PATH, "net.reactivated.Fprint.Device", "VerifyStatus", args)
                peer.emit_signal(caller, DEVICE_PATH, "net.reactivated.Fprint.Device", "VerifyStatus", args)
                peer.flush_sync(None)
            elif step.get("quit"):
                conn.flush_sync(None)
                say({"quit": True})
                os._exit(0)

    def run_steps(caller):
        it = steps(caller)

        def next_step():
            try:
                GLib.timeout_add(next(it), next_step)
            except StopIteration:
                pass
            return False

        next_step()

    def call(conn_, sender, path, interface, method, params, invocation):
        args = params.unpack()
        say({"call": method, "args": list(args)})
        if method == "GetDefaultDevice":
            if not scenario.get("device", True):
                return error(invocation, "NoSuchDevice", "No devices available")
            return invocation.return_value(GLib.Variant("(o)", (DEVICE_PATH,)))
        if method == "GetDevices":
            devices = [DEVICE_PATH] if scenario.get("device", True) else []
            return invocation.return_value(GLib.Variant("(ao)", (devices,)))
        if method == "ListEnrolledFingers":
            if not scenario.get("fingers"):
                return error(invocation, "NoEnrolledPrints", "Failed to discover prints")
            return invocation.return_value(GLib.Variant("(as)", (scenario["fingers"],)))
        if method == "Claim":
            if scenario.get("refuseClaim") or state["claimed"]:
                return error(invocation, "AlreadyInUse", "Device was already claimed")
            state["claimed"] = sender
            return invocation.return_value(None)
        if state["claimed"] != sender:
            return error(invocation, "ClaimDevice", "Device was not claimed before use")
        if method == "Release":
            state["claimed"] = None
            return invocation.return_value(None)
        if method == "VerifyStart":
            if not scenario.get("fingers"):
                return error(invocation, "NoEnrolledPrints", "No fingerprints enrolled")
            invocation.return_value(None)
            run_steps(sender)
            return
        invocation.return_value(None)  # VerifyStop

    for path, iface in (("/net/reactivated/Fprint/Manager", 0), (DEVICE_PATH, 1)):
        conn.register_object(path, node.interfaces[iface], call, None, None)
    own(conn, FPRINT, loop)
    loop.run()


def notifications(address):
    loop = GLib.MainLoop()
    conn = connect(address)
    node = Gio.DBusNodeInfo.new_for_xml(NOTIFICATIONS_XML)

    def call(conn_, sender, path, interface, method, params, invocation):
        say({"call": method})
        if method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("vorlin-tests", "Vorlin", "1", "1.2")))
        else:
            invocation.return_value(GLib.Variant("(as)", (["body"],)))

    conn.register_object("/org/freedesktop/Notifications", node.interfaces[0], call, None, None)
    own(conn, "org.freedesktop.Notifications", loop)
    loop.run()


if __name__ == "__main__":
    if sys.argv[1] == "fprintd":
        fprintd(sys.argv[2], json.loads(sys.argv[3]))
    else:
        notifications(sys.argv[2])
