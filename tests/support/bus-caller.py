#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Calls a method of Ventaro's object on the system bus, as any user can.

  bus-caller.py [--count N] [--wait SECONDS] [--path-to-limit] METHOD [ARGUMENT...]

METHOD is one of org.ventaro.Ventaro, or INTERFACE.METHOD. Each ARGUMENT is
int:N, string:TEXT or string-to-limit (one text that makes the call as long as
the bus carries, 32 MiB). --path-to-limit calls an object below Ventaro's
whose path makes the call that long. The N calls go
out together on one connection, which stays open until every call is answered
or SECONDS have passed. Each answer is one line as it comes: "ok", or the
error's name, a colon and its message (cut at 200 characters, with the full
length after it). Then "done".
"""

import argparse
import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib


BUS = "org.ventaro.Ventaro"
PATH = "/org/ventaro/Ventaro"
# The bus's longest message (dbus-daemon's max_message_size).
LONGEST = 32 * 1024 * 1024


def split(method):
    """The interface and the member of METHOD."""
    interface, _, member = method.rpartition(".")
    return (interface or BUS), member


def arguments_of(texts, method):
    values = []
    for text in texts:
        kind, _, value = text.partition(":")
        if kind == "int":
            values.append(dbus.Int32(int(value)))
        elif kind in ("string", "string-to-limit"):
            values.append(dbus.String(value))
        else:
            raise SystemExit(f"unknown argument {text}")
    if "string-to-limit" in texts:
        from gi.repository import Gio

        call = Gio.DBusMessage.new_method_call(BUS, PATH, *split(method))
        signature = "".join("i" if isinstance(v, dbus.Int32) else "s" for v in values)
        call.set_body(GLib.Variant(f"({signature})", tuple(values)))
        values[texts.index("string-to-limit")] = dbus.String(
            "x" * (LONGEST - len(call.to_blob(Gio.DBusCapabilityFlags.NONE))))
    return values


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--count", type=int, default=1)
    parser.add_argument("--wait", type=float, default=60)
    parser.add_argument("--path-to-limit", action="store_true")
    parser.add_argument("method")
    parser.add_argument("arguments", nargs="*")
    args = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    loop = GLib.MainLoop()
    left = [args.count]

    def answered(line):
        print(line, flush=True)
        left[0] -= 1
        if left[0] == 0:
            loop.quit()

    def failed(error):
        message = error.get_dbus_message() or ""
        answered(f"{error.get_dbus_name()}: {message[:200]} ({len(message)})")

    arguments = arguments_of(args.arguments, args.method)
    interface, member = split(args.method)
    path = PATH
    if args.path_to_limit:
        from gi.repository import Gio

        call = Gio.DBusMessage.new_method_call(BUS, PATH + "/x", interface, member)
        path = PATH + "/" + "x" * (LONGEST - len(call.to_blob(Gio.DBusCapabilityFlags.NONE)) + 1)
    for _ in range(args.count):
        bus.call_async(BUS, path, interface, member,
                       None, arguments, lambda *_: answered("ok"), failed, timeout=args.wait + 10,
                       require_main_loop=True)
    GLib.timeout_add(int(args.wait * 1000), loop.quit)
    loop.run()
    print("done", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
