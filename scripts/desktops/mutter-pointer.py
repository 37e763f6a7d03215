#!/usr/bin/python3
# A pointer device in a headless mutter, driven a command a line from
# standard input and answered "done" (or "failed: WHY") on standard output,
# as tests/wayland/virtual_pointer answers on wlroots desktops:
#   move X Y | click | quit
# Through mutter's RemoteDesktop service on the session bus; mutter ends the
# session when this process leaves the bus, so one process holds it. A
# session without a screen cast takes relative motion only: "move" first runs
# into the bottom-right corner (SCREEN, WxH, default 1280x800), where the
# pointer stops, then goes back to X, Y (virtual devices are not accelerated).
import os
import sys
import time

from gi.repository import Gio, GLib

SERVICE = "org.gnome.Mutter.RemoteDesktop"
SESSION = SERVICE + ".Session"
BTN_LEFT = 0x110

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(path, iface, method, args=None):
    return bus.call_sync(SERVICE, path, iface, method, args, None,
                         Gio.DBusCallFlags.NONE, 5000, None)


width, height = (int(v) for v in os.environ.get("SCREEN", "1280x800").split("x"))
session = call("/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession").unpack()[0]
call(session, SESSION, "Start")


def relative(dx, dy):
    call(session, SESSION, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (dx, dy)))


for line in sys.stdin:
    words = line.split()
    try:
        if not words:
            continue
        if words[0] == "quit":
            break
        if words[0] == "move":
            x, y = int(words[1]), int(words[2])
            relative(100000, 100000)
            relative(x - (width - 1), y - (height - 1))
        elif words[0] == "click":
            for down in (True, False):
                call(session, SESSION, "NotifyPointerButton", GLib.Variant("(ib)", (BTN_LEFT, down)))
                time.sleep(0.03)
        else:
            raise ValueError("unknown command " + words[0])
        # Done once mutter has taken it: a round trip on the bus.
        bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "GetId", None, None, Gio.DBusCallFlags.NONE, 5000, None)
        print("done", flush=True)
    except Exception as e:  # noqa: BLE001 - the caller reads the reason
        print("failed: " + str(e).replace("\n", " "), flush=True)
call(session, SESSION, "Stop")
