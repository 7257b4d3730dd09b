#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs a command on private D-Bus buses, with python-dbusmock templates on them.

  dbus-test-launcher.py [--system] [--system-policy FILE] [--service-dir DIR]...
                        [--template NAME[=JSON]]... [--system-template NAME[=JSON]]...
                        -- COMMAND [ARG...]

A private session bus is always started and exported as DBUS_SESSION_BUS_ADDRESS;
a private "system" bus as well (DBUS_SYSTEM_BUS_ADDRESS) with --system or any
--system-template. Neither bus sees the machine's own services: only those of
--service-dir directories can be activated. Each template (with optional JSON
parameters) runs until the command ends and is on the bus before it starts.
With --system-policy the "system" bus applies the rules a system bus has: every
user may connect, the user running the launcher (root on the real bus) may do
anything, anyone else only what FILE, a bus policy, allows.
The command's exit status is the launcher's.
"""

import argparse
import importlib
import json
import os
import pwd
import signal
import subprocess
import sys
import tempfile
import time

CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir={tmp}</listen>
  <auth>EXTERNAL</auth>
  {servicedirs}
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


# A system bus's defaults (as in dbus's system.conf), then the policy under test.
POLICY = """<policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
  </policy>
  <policy user="{user}">
    <allow own="*"/>
    <allow send_type="method_call"/>
  </policy>
  <include>{policy}</include>
</busconfig>
"""


def start_bus(tmp, name, service_dirs, policy=None):
    config = os.path.join(tmp, name + ".conf")
    dirs = "\n  ".join(f"<servicedir>{os.path.abspath(d)}</servicedir>" for d in service_dirs)
    text = CONFIG.format(tmp=tmp, servicedirs=dirs)
    if policy:
        text = text[: text.index("  <policy")] + POLICY.format(
            user=pwd.getpwuid(os.getuid()).pw_name, policy=os.path.abspath(policy))
        # Other users reach the bus's socket through the folder.
        os.chmod(tmp, 0o755)
    with open(config, "w", encoding="utf-8") as f:
        f.write(text)
    out = subprocess.check_output(
        ["dbus-daemon", "--config-file=" + config, "--fork", "--print-address=1", "--print-pid=1"], text=True)
    address, pid = out.split()[:2]
    return address, int(pid)


def wait_for_name(address, name, process, timeout=10.0):
    import dbus  # dbusmock's own dependency

    bus = dbus.bus.BusConnection(address)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if bus.name_has_owner(name):
            return
        if process.poll() is not None:
            raise RuntimeError(f"the mock for {name} exited with status {process.returncode}")
        time.sleep(0.05)
    raise RuntimeError(f"{name} did not appear on the bus")


def spawn_template(entry, system, env):
    name, _, params = entry.partition("=")
    module = importlib.import_module("dbusmock.templates." + name)
    argv = [sys.executable, "-m", "dbusmock", "--template", name]
    if system:
        argv.insert(3, "--system")
    if params:
        json.loads(params)  # fail early on a typo
        argv += ["--parameters", params]
    process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL)
    address = env["DBUS_SYSTEM_BUS_ADDRESS" if system else "DBUS_SESSION_BUS_ADDRESS"]
    wait_for_name(address, module.BUS_NAME, process)
    return process


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--system", action="store_true")
    parser.add_argument("--system-policy")
    parser.add_argument("--service-dir", action="append", default=[])
    parser.add_argument("--template", action="append", default=[])
    parser.add_argument("--system-template", action="append", default=[])
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")

    buses = []
    mocks = []
    with tempfile.TemporaryDirectory(prefix="ventaro-dbus-") as tmp:
        try:
            env = dict(os.environ)
            address, pid = start_bus(tmp, "session", args.service_dir)
            buses.append(pid)
            env["DBUS_SESSION_BUS_ADDRESS"] = address
            if args.system or args.system_policy or args.system_template:
                address, pid = start_bus(tmp, "system", args.service_dir, args.system_policy)
                buses.append(pid)
                env["DBUS_SYSTEM_BUS_ADDRESS"] = address
            for entry in args.template:
                mocks.append(spawn_template(entry, False, env))
            for entry in args.system_template:
                mocks.append(spawn_template(entry, True, env))
            return subprocess.call(command, env=env)
        finally:
            for process in mocks:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            for pid in buses:
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass


if __name__ == "__main__":
    sys.exit(main())
