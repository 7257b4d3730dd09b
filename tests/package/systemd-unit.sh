#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The system service's unit as systemd reads it: systemd-analyze verify accepts
# it and the units next to it that start it with the SMC (ventaro-smc.path and
# .target) without a word, and its sandbox keeps the exposure that
# systemd-analyze security gives it at 1.0 or below. verify wants the program
# of ExecStart to exist, so a copy names the build's program instead of
# /usr/bin/ventaro. Neither command needs systemd to be running. The settings
# whose loss only a running systemd shows (the restore at stop, the read-only
# /run, the start with the device) are checked by name; tests/system/ shows
# what they do.
#
#   systemd-unit.sh SYSTEMD_ANALYZE UNIT PROGRAM
set -euo pipefail
analyze=$1
unit=$2
program=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

grep -qx 'ExecStart=/usr/bin/ventaro --headless --settings /etc/ventaro/settings.plist' "$unit" ||
    fail "ExecStart is not the installed program in headless mode with the service's settings"
grep -qx 'ExecCondition=/usr/bin/ventaro --headless --check-smc' "$unit" ||
    fail "no ExecCondition: without an SMC the service would fail and restart instead of being skipped"
# SIGTERM to the whole group also ends the smc tool of the restore at stop.
grep -qx 'KillMode=mixed' "$unit" || fail "KillMode is not mixed: the restore at stop can be killed"
grep -qx 'ReadOnlyPaths=/run' "$unit" || fail "/run is left writable"
grep -qx 'ExecReload=/bin/kill -HUP $MAINPID' "$unit" ||
    fail "systemctl reload does not make the service read its settings again"
# Losing its bus name, a Type=dbus service is stopped as if it had ended
# cleanly: only Restart=always starts it again.
grep -qx 'Restart=always' "$unit" || fail "a service that lost its bus name is not started again"
grep -qx 'WantedBy=multi-user.target sys-devices-platform-applesmc.768.device' "$unit" ||
    fail "the service is not wanted by the applesmc device: a driver loaded later is not used"
grep -qx 'Also=ventaro-smc.path' "$unit" || fail "enabling the service does not enable ventaro-smc.path"
grep -qx 'Wants=ventaro-smc.path' "$unit" || fail "a start without the SMC does not wait for it"
units=$(dirname "$unit")
grep -q 'KERNEL=="applesmc.768".*TAG+="systemd"' "$units/60-ventaro.rules" ||
    fail "the udev rule does not make the applesmc device a systemd unit"
grep -qx 'PathExists=/sys/devices/platform/applesmc.768' "$units/ventaro-smc.path" ||
    fail "ventaro-smc.path does not wait for the applesmc device"
sed -e "s|^ExecStart=/usr/bin/ventaro |ExecStart=$program |" \
    -e "s|^ExecCondition=/usr/bin/ventaro |ExecCondition=$program |" "$unit" >"$dir/ventaro.service"
cp "$units/ventaro-smc.path" "$units/ventaro-smc.target" "$dir/"

# The units it names (dbus.socket, multi-user.target) are not this test's.
if ! out=$("$analyze" verify --man=no --recursive-errors=no "$dir/ventaro.service" \
    "$dir/ventaro-smc.path" "$dir/ventaro-smc.target" 2>&1) ||
    [[ -n $out ]]; then
    fail "systemd-analyze verify: $out"
fi
"$analyze" security --offline=yes --threshold=10 "$dir/ventaro.service" >"$dir/security" 2>&1 || {
    cat "$dir/security" >&2
    fail "the unit's exposure is above 1.0"
}
tail -n 1 "$dir/security"
