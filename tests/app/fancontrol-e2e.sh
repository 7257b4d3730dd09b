#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Manual control end to end with the real sudo: a throwaway user with a known
# password and a sudoers rule for a copy of the bundle's smc tool runs the
# application's test as itself, against an emulator that accepts writes from
# root only. The user, the rule and the files go away on every way out.
#
#   fancontrol-e2e.sh TEST_BINARY BUNDLE_DIR SMC_EMULATOR
set -euo pipefail
source "$(dirname "$0")/../support/emulator.sh"
test_binary=$1
bundle=$2
emulator=$3
if [[ $(id -u) -ne 0 ]]; then
    echo "SKIP: creating the throwaway user and its sudoers rule needs root"
    exit 77
fi
for tool in sudo useradd userdel chpasswd setpriv visudo; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

tag=$$
user=vtre2e$tag
rule=/etc/sudoers.d/ventaro-e2e-$tag
socket=ventaro-e2e-$tag
password='e2e pass "wörd"'
dir=$(mktemp -d /tmp/ventaro-e2e.XXXXXX)
emulator_pid=
cleanup() {
    [[ -n $emulator_pid ]] && kill "$emulator_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -f "$rule"
    userdel "$user" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

chmod 755 "$dir"
cp -r "$bundle" "$dir/Ventaro.app"
cp "$test_binary" "$dir/tst"
useradd --no-create-home --home-dir "$dir/home" --shell /usr/sbin/nologin "$user"
printf '%s:%s\n' "$user" "$password" | chpasswd
install -d -o "$user" -m 700 "$dir/home" "$dir/home/runtime"
printf '%s ALL=(root) %s\n' "$user" "$dir/Ventaro.app/Resources/smc" > "$rule.tmp"
visudo -cqf "$rule.tmp"
chmod 440 "$rule.tmp"
mv "$rule.tmp" "$rule"

"$emulator" --model MacBookPro8,1 --socket "$socket" &
emulator_pid=$!
wait_for_socket "$socket"

setpriv --reuid="$user" --regid="$user" --init-groups \
    env -i PATH=/usr/bin:/bin HOME="$dir/home" XDG_RUNTIME_DIR="$dir/home/runtime" \
    XDG_CONFIG_HOME="$dir/home/config" QT_QPA_PLATFORM=offscreen \
    DBUS_SESSION_BUS_ADDRESS=disabled: VENTARO_SMC="emulator:$socket" \
    VENTARO_E2E_BUNDLE="$dir/Ventaro.app" VENTARO_E2E_PASSWORD="$password" \
    "$dir/tst"
