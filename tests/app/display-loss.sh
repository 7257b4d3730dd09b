#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The way out when the display goes away, as at many log-outs: Ventaro runs as
# root on an X server with "resetD" on, a manual speed of 4000 rpm is set from
# the command line, then the X server is killed. Within a few seconds the
# emulator's F0Mn must read the profile's minimum again and the process must
# have ended. Skipped (77) when not root or without Xvfb or dbus-daemon.
#
#   display-loss.sh SMC_EMULATOR VENTARO SMC_TOOL MACHINE_LIST
set -euo pipefail
source "$(dirname "$0")/../support/emulator.sh"
emulator=$1
app=$2
smc=$3
machines=$4
if [[ $(id -u) -ne 0 ]]; then
    echo "SKIP: the writes run without a password only as root"
    exit 77
fi
for tool in Xvfb dbus-daemon; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

model=MacBookPro8,1
minimum=$(grep -A4 "<string>$model</string>" "$machines" | sed -n 's:.*<integer>\([0-9]*\)</integer>.*:\1:p' | sed -n 2p)
[[ -n $minimum ]] || { echo "FAIL: no Minspeed for $model in $machines" >&2; exit 1; }
socket=ventaro-xloss-$$
dir=$(mktemp -d /tmp/ventaro-xloss.XXXXXX)
log=$dir/ventaro.log
pids=()
bus_pid=
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [[ -n $bus_pid ]] && kill "$bus_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' TERM INT
fail() {
    echo "FAIL: $*" >&2
    echo "--- application log" >&2
    cat "$log" >&2
    exit 1
}
# The fan's minimum speed in rpm, as the emulator holds it.
minimum_speed() {
    "$smc" -d "emulator:$socket" -k F0Mn -r | sed -n 's/.*\] *\([0-9]*\) .*/\1/p'
}
wait_until() { # SECONDS COMMAND...
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
speed_is() { [[ $(minimum_speed) == "$1" ]]; }
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }

mkdir -p "$dir/home/config/ventaro" "$dir/home/runtime"
chmod 700 "$dir/home/runtime"
cat >"$dir/home/config/ventaro/settings.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>AtStartUp</key><false/>
	<key>resetD</key><true/>
</dict>
</plist>
PLIST

read -r bus_address bus_pid < <(dbus-daemon --session --fork --address="unix:tmpdir=$dir" \
    --print-address=1 --print-pid=1 | paste -s -d ' ')
exec 5< <(Xvfb -displayfd 1 -screen 0 640x480x24 -nolisten tcp 2>/dev/null)
xvfb_pid=$!
pids+=("$xvfb_pid")
read -r -t 10 display <&5 || { echo "SKIP: Xvfb did not start"; exit 77; }

"$emulator" --model "$model" --socket "$socket" &
pids+=($!)
wait_for_socket "$socket"

export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/config XDG_RUNTIME_DIR=$dir/home/runtime \
    DBUS_SESSION_BUS_ADDRESS=$bus_address VENTARO_SMC=emulator:$socket \
    DISPLAY=:$display QT_QPA_PLATFORM=xcb
"$app" >"$log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wait_until 20 "$app" --status >/dev/null 2>&1 || fail "the application did not come up on the bus"

"$app" --set-speed 4000 || fail "--set-speed 4000 was refused"
wait_until 10 speed_is 4000 || fail "F0Mn reads $(minimum_speed), not 4000"

kill "$xvfb_pid"
wait_until 10 app_ended || fail "the application still runs without its display"
speed_is "$minimum" || fail "F0Mn reads $(minimum_speed) after the display went away, not $minimum"
echo "F0Mn back at $minimum rpm, the application ended"
