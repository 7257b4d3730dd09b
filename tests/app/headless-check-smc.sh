#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `ventaro --headless --check-smc`, which the system service's unit runs before
# each start: status 0 with an SMC; without one status 1 (systemd then skips
# the service instead of failing it, which 255 or a crash would do) and a
# single line saying what is missing, nothing on standard output.
#
#   headless-check-smc.sh VENTARO
set -uo pipefail
ventaro=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/applesmc.768"
echo 2000 >"$dir/applesmc.768/fan1_input"
failed=0

# choice, expected status, what the line says (empty: no line at all)
while IFS='|' read -r choice status says; do
    out=$(VENTARO_SMC=$choice "$ventaro" --headless --check-smc 2>"$dir/err")
    got=$?
    err=$(cat "$dir/err")
    if [[ $got != "$status" || -n $out ]] ||
        { [[ -z $says ]] && [[ -n $err ]]; } ||
        { [[ -n $says ]] && { [[ $err != *"$says"* ]] || (($(wc -l <"$dir/err") != 1)); }; }; then
        echo "FAIL: VENTARO_SMC=$choice: status $got (wanted $status)," \
            "stdout \"$out\", stderr \"$err\" (wanted one line with \"$says\")" >&2
        failed=1
    fi
done <<CASES
applesmc:$dir/applesmc.768|0|
applesmc:$dir/absent|1|names the applesmc device in $dir/absent, but there is none
emulator:ventaro-no-such-socket-$$|1|none listens there
CASES
exit "$failed"
