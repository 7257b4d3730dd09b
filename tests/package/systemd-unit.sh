#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The system service's unit as systemd reads it: systemd-analyze verify accepts
# it without a word, and its sandbox keeps the exposure that
# systemd-analyze security gives it at 1.0 or below. verify wants the program
# of ExecStart to exist, so a copy names the build's program instead of
# /usr/bin/ventaro. Neither command needs systemd to be running.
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
sed "s|^ExecStart=/usr/bin/ventaro |ExecStart=$program |" "$unit" >"$dir/ventaro.service"

# The units it names (dbus.socket, multi-user.target) are not this test's.
if ! out=$("$analyze" verify --man=no --recursive-errors=no "$dir/ventaro.service" 2>&1) ||
    [[ -n $out ]]; then
    fail "systemd-analyze verify: $out"
fi
"$analyze" security --offline=yes --threshold=10 "$dir/ventaro.service" >"$dir/security" 2>&1 || {
    cat "$dir/security" >&2
    fail "the unit's exposure is above 1.0"
}
tail -n 1 "$dir/security"
