#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The status items with a StatusNotifier host, as desktops with a panel on
D-Bus provide: on a private session bus and an Xvfb screen, a watcher is up
before Ventaro starts; the three items register with it, each with an id and
a title of its own, their tool tips hold the readings and each exports the
status menu with its entries. Then a second run where the watcher only
appears 3 s after Ventaro: it gets the three items all the same.

  tray-sni.py SMC_EMULATOR VENTARO WATCHER LAUNCHER

Skipped (77) without Xvfb, dbus-daemon or GObject introspection for Python.
"""

import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>AtStartUp</key><false/>
	<key>dockCheckMode</key><true/>
	<key>dockCheckRpm</key><true/>
	<key>dockCheckTmp</key><true/>
</dict>
</plist>
"""
ITEM_PATH = "/StatusNotifierItem"
ITEM = "org.kde.StatusNotifierItem"


class Failure(Exception):
    pass


def skip(message):
    print("SKIP:", message)
    sys.exit(77)


def lines_of(stream):
    """A queue filled with the stream's lines by a reader thread."""
    lines = queue.Queue()

    def read():
        for line in stream:
            lines.put(line.rstrip("\n"))

    threading.Thread(target=read, daemon=True).start()
    return lines


def wait_until(what, seconds, check):
    deadline = time.monotonic() + seconds
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(what)
        time.sleep(0.2)


class Session:
    """Xvfb, the emulator and the processes started on them; all ended on close."""

    def __init__(self, emulator, app, watcher):
        self.app = app
        self.watcher_script = watcher
        self.processes = []
        self.logs = []
        xvfb = self.spawn(["Xvfb", "-displayfd", "1", "-screen", "0", "640x200x24", "-nolisten", "tcp"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        display = xvfb.stdout.readline().strip()
        if not display:
            raise Failure("Xvfb did not start")
        os.environ.update(DISPLAY=":" + display, QT_QPA_PLATFORM="xcb")
        self.socket = f"ventaro-sni-{os.getpid()}"
        self.spawn([emulator, "--model", "MacBookPro11,1", "--socket", self.socket, "--load", "0.8"])
        wait_until("the emulator did not start", 10,
                   lambda: any(line.rstrip().endswith("@" + self.socket) for line in open("/proc/net/unix")))

    def spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, text=True, **kwargs)
        self.processes.append(process)
        return process

    def start_watcher(self):
        process = self.spawn([sys.executable, self.watcher_script], stdout=subprocess.PIPE)
        lines = lines_of(process.stdout)
        try:
            first = lines.get(timeout=10)
        except queue.Empty:
            first = None
        if first != "ready":
            raise Failure(f"the watcher did not start ({first!r})")
        return process, lines

    def start_app(self):
        config = os.path.join(os.environ["XDG_CONFIG_HOME"], "ventaro")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "settings.plist"), "w", encoding="utf-8") as f:
            f.write(SETTINGS)
        log = tempfile.NamedTemporaryFile("w+", prefix="ventaro-sni-", suffix=".log")
        self.logs.append(log)
        env = dict(os.environ, VENTARO_SMC="emulator:" + self.socket)
        return self.spawn([self.app], env=env, stdout=log, stderr=subprocess.STDOUT), log

    def stop(self, process):
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                self.stop(process)
        for log in self.logs:
            log.close()


def read(log):
    log.seek(0)
    return log.read()


def registrations(lines, count, seconds):
    """The services of the first COUNT items that register within SECONDS."""
    services = []
    deadline = time.monotonic() + seconds
    while len(services) < count:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        try:
            line = lines.get(timeout=left)
        except queue.Empty:
            break
        if line.startswith("registered "):
            _, sender, service = line.split(" ", 2)
            services.append(sender if service.startswith("/") else service)
    return services


def item_property(bus, service, name):
    from gi.repository import Gio, GLib

    reply = bus.call_sync(service, ITEM_PATH, "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", (ITEM, name)), GLib.VariantType("(v)"),
                          Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def tool_tip(bus, service):
    _icon, _pixmaps, title, description = item_property(bus, service, "ToolTip")
    return "\n".join(part for part in (title, description) if part)


def menu_labels(bus, service):
    """The labels of the whole menu the item exports, submenus included."""
    from gi.repository import Gio, GLib

    path = item_property(bus, service, "Menu")
    try:
        reply = bus.call_sync(service, path, "com.canonical.dbusmenu", "GetLayout",
                              GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE, 5000, None)
    except GLib.Error:
        return []
    _revision, layout = reply.unpack()
    labels = []

    def walk(node):
        _id, props, children = node
        if props.get("label"):
            labels.append(props["label"].replace("_", ""))
        for child in children:
            walk(child)

    walk(layout)
    return labels


def names_of(bus, services):
    """The items' ids and titles; each must have its own, so that a panel lists
    them apart."""
    names = [(item_property(bus, service, "Id"), item_property(bus, service, "Title")) for service in services]
    ids = {name for name, _ in names}
    titles = {title for _, title in names}
    if len(ids) != len(services) or len(titles) != len(services) or not all(titles):
        raise Failure(f"the items are not told apart by their ids and titles: {names}")
    return names


def readings_shown(bus, services):
    """True once one item's tool tip has a fan speed and another's a temperature."""
    tips = [tool_tip(bus, service) for service in services]
    return (any(re.search(r"[1-9][0-9]* rpm", tip) for tip in tips) and
            any(re.search(r"[1-9][0-9]*(\.[0-9])? ?°C", tip) for tip in tips)), tips


def watcher_first(session, bus):
    watcher, lines = session.start_watcher()
    app, log = session.start_app()
    services = registrations(lines, 3, 30)
    if len(services) != 3:
        raise Failure(f"expected three items to register with the watcher, got {services}", log)
    last = []

    def shown():
        ok, tips = readings_shown(bus, services)
        last[:] = tips
        return ok

    try:
        wait_until("no tool tip shows the fan speed and the temperature", 30, shown)
    except Failure as failure:
        raise Failure(f"{failure}: {last}", log)
    # A click on any item opens the status menu: each exports it.
    menus = [labels for labels in (menu_labels(bus, service) for service in services) if "Quit Ventaro" in labels]
    if len(menus) != 3 or any("Show Ventaro" not in labels for labels in menus):
        raise Failure(f"not every item exports the status menu: {menus}", log)
    names = names_of(bus, services)
    print("ok: three items registered", names, "; tool tips", last, "; menu", menus[0])
    session.stop(app)
    if app.returncode != 0:
        raise Failure(f"exit status {app.returncode} after SIGTERM", log)
    session.stop(watcher)


def watcher_later(session, bus):
    """A watcher that appears after Ventaro, as a panel started late does, gets
    the three items as StatusNotifier items, each with its own id."""
    app, log = session.start_app()
    try:
        wait_until("no word of the missing tray", 20, lambda: "ventaro.tray: no system tray" in read(log))
    except Failure as failure:
        raise Failure(failure.args[0], log)
    time.sleep(3)
    _, lines = session.start_watcher()
    services = registrations(lines, 3, 15)
    if app.poll() is not None:
        raise Failure(f"Ventaro ended ({app.returncode}) when the watcher appeared", log)
    if len(services) != 3:
        raise Failure(f"expected the three items to go to the new watcher: {services}", log)
    try:
        wait_until("Ventaro does not say a tray appeared", 10, lambda: "a system tray appeared" in read(log))
        names = names_of(bus, services)
    except Failure as failure:
        raise Failure(failure.args[0], log)
    print("ok: watcher started after Ventaro; three items registered with it", names)
    session.stop(app)


def inner(emulator, app, watcher):
    from gi.repository import Gio

    session = Session(emulator, app, watcher)
    try:
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        watcher_first(session, bus)
        watcher_later(session, bus)
    except Failure as failure:
        print("FAIL:", failure.args[0], file=sys.stderr)
        if len(failure.args) > 1:
            print("--- application log\n" + read(failure.args[1]), file=sys.stderr)
        return 1
    finally:
        session.close()
    return 0


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "--inner":
        return inner(*sys.argv[2:5])
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    emulator, app, watcher, launcher = sys.argv[1:]
    for tool in ("Xvfb", "dbus-daemon"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    try:
        from gi.repository import Gio  # noqa: F401
    except ImportError:
        skip("python3-gi is not installed")
    # A private session bus, so that the watcher is the only one Qt sees.
    return subprocess.call([sys.executable, launcher, "--", sys.executable, __file__,
                            "--inner", emulator, app, watcher, launcher])


if __name__ == "__main__":
    sys.exit(main())
