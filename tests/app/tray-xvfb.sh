#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The status items in a real tray: Ventaro starts on an X server with no tray
# (the window says so), then an XEmbed tray host appears and takes the three
# items. Leaves a screenshot of the screen in SHOT. Skipped (77) without Xvfb,
# trayer or ImageMagick.
#
#   tray-xvfb.sh SMC_EMULATOR VENTARO SHOT
set -euo pipefail
source "$(dirname "$0")/../support/emulator.sh"
emulator=$1
app=$2
shot=$3
for tool in Xvfb trayer import xwininfo; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
socket="ventaro-tray-$$"
log=$(mktemp)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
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
wait_for() { # PATTERN SECONDS
    for _ in $(seq $(($2 * 10))); do
        grep -q "$1" "$log" && return 0
        sleep 0.1
    done
    return 1
}

exec 5< <(Xvfb -displayfd 1 -screen 0 640x200x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -t 10 display <&5 || { echo "SKIP: Xvfb did not start"; exit 77; }
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb

"$emulator" --model MacBookPro11,1 --socket "$socket" --load 0.8 &
pids+=($!)
wait_for_socket "$socket"

mkdir -p "$XDG_CONFIG_HOME/ventaro"
cat >"$XDG_CONFIG_HOME/ventaro/settings.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>AtStartUp</key><false/>
	<key>dockCheckMode</key><true/>
	<key>dockCheckRpm</key><true/>
	<key>dockCheckTmp</key><true/>
</dict>
</plist>
PLIST

VENTARO_SMC="emulator:$socket" "$app" >"$log" 2>&1 &
pids+=($!)
wait_for "ventaro.tray: no system tray" 10 || fail "no word of the missing tray"
# The main window's title as the window manager reads it: the text Ventaro sets,
# nothing added to it.
titled=
for _ in $(seq 100); do
    titles=$(xwininfo -root -tree | sed -n 's/^ *0x[0-9a-f]* "\(.*\)": ("ventaro" "ventaro").*/\1/p')
    grep -qx "Ventaro - Manual Mode" <<<"$titles" && titled=yes && break
    sleep 0.1
done
[[ -n $titled ]] || fail "no window titled \"Ventaro - Manual Mode\" among: $titles"

trayer --edge top --align right --widthtype request --height 28 --transparent false &
pids+=($!)
wait_for "ventaro.tray: a system tray appeared" 20 || fail "the items did not go to the new tray"
sleep 2
panel=$(xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ {print $1; exit}')
[[ -n $panel ]] || fail "the tray host has no panel"
# The items are embedded in the panel's own window, as windows of class ventaro.
embedded=$(xwininfo -tree -id "$panel" | grep -c '"ventaro"' || true)
import -window root "$shot"
[[ $embedded -eq 3 ]] || fail "expected three items in the tray, found $embedded"
# Each by a name of its own: a tray that lists its items lets the user hide one.
names=$(xwininfo -tree -id "$panel" | sed -n 's/^ *0x[0-9a-f]* "\(.*\)": ("ventaro" "ventaro").*/\1/p' | sort -u)
[[ $(wc -l <<<"$names") -eq 3 ]] || fail "the items are not told apart by their names: $names"
echo "ok: $embedded tray windows ($(tr '\n' ',' <<<"$names")); screenshot in $shot"
