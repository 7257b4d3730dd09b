#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The application as a whole, from its executable in the bundle: it starts on an
# emulated MacBookPro11,1 (whose CPU temperature is not in "TC0D"), shows live
# readings without having loaded what only rare tasks need, and on SIGTERM
# leaves through its way out and saves its settings.
#
#   launch_smoke.sh SMC_EMULATOR VENTARO
set -euo pipefail
source "$(dirname "$0")/../support/emulator.sh"
emulator=$1
app=$2
socket="ventaro-smoke-$$"
log=$(mktemp)
emulator_pid=
app_pid=
cleanup() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n $emulator_pid ]] && kill "$emulator_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -f "$log"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- application log" >&2
    cat "$log" >&2
    exit 1
}

"$emulator" --model MacBookPro11,1 --socket "$socket" --load 0.8 &
emulator_pid=$!
wait_for_socket "$socket"

rm -f "$XDG_CONFIG_HOME/ventaro/settings.plist"
QT_LOGGING_RULES="ventaro.*.debug=true" VENTARO_SMC="emulator:$socket" "$app" >"$log" 2>&1 &
app_pid=$!
for _ in $(seq 200); do
    grep -q "ventaro.monitor: fan 1" "$log" && break
    kill -0 "$app_pid" 2>/dev/null || fail "the application ended by itself"
    sleep 0.05
done
grep -q "ventaro.monitor: fan 1" "$log" || fail "no monitor pass within 10 seconds"
grep -Eq "ventaro.monitor: fan 1 [1-9][0-9]* rpm .*CPU [1-9][0-9]* °C" "$log" ||
    fail "the first pass did not read a fan speed and the CPU temperature"
# Loaded only when a rare task needs them, never at start: Qt Network with
# the Kerberos and proxy libraries it brings (update checks, in their module),
# the Secret Service library (the keychain), and Qt's image-format plugins
# with the SVG library (every image of ours is a PNG).
rare=$(grep -Eo '[^/ ]*(libQt6Network|libgssapi_krb5|libproxy|ventaro-network|libsecret|libQt6Svg|imageformats/[^/ ]*)$' \
    "/proc/$app_pid/maps" | sort -u | tr '\n' ' ' || true)
[[ -z $rare ]] || fail "loaded at start: $rare"

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[[ $status -eq 0 ]] || fail "exit status $status after SIGTERM"
grep -q "<key>idletempature</key>" "$XDG_CONFIG_HOME/ventaro/settings.plist" 2>/dev/null ||
    fail "the settings were not saved on the way out"
echo "ok: $(grep -m1 'ventaro.monitor: fan 1' "$log")"
