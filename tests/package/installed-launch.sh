#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed tree: cmake --install stages it under DESTDIR with the prefix
# /usr; the pieces sit where the file-system hierarchy puts them, --version and
# Info.plist carry the project's version, and the staged application, started
# against the staged emulator, finds its resources and its smc tool relative to
# itself, shows live readings, writes nothing under the prefix, and makes a
# login item that starts what the installed desktop entry starts; the headless
# program, handed over to with --headless, finds the same pieces.
#
#   installed-launch.sh BUILD_DIR STAGE_DIR VERSION
set -euo pipefail
source "$(dirname "$0")/../support/emulator.sh"
build=$1
stage=$2
version=$3
prefix=$stage/usr
socket="ventaro-installed-$$"
log=$(mktemp)
emulator_pid=
app_pid=
cleanup() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n $emulator_pid ]] && kill "$emulator_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    [[ -d $stage ]] && chmod -R u+w "$stage"
    rm -f "$log"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    if [[ -s $log ]]; then
        echo "--- log" >&2
        cat "$log" >&2
    fi
    exit 1
}

[[ -d $stage ]] && chmod -R u+w "$stage"
rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$log" 2>&1 || fail "cmake --install failed"

for file in bin/ventaro bin/ventaro-smc-emulator libexec/ventaro/smc libexec/ventaro/ventaro-headless \
    share/ventaro/Machines.plist share/ventaro/Info.plist share/ventaro/ui/MainWindow.ui \
    share/ventaro/images/ventaro-16.png share/ventaro/translations/ventaro_it.qm \
    share/applications/org.ventaro.Ventaro.desktop share/metainfo/org.ventaro.Ventaro.metainfo.xml \
    share/icons/hicolor/scalable/apps/org.ventaro.Ventaro.svg \
    share/icons/hicolor/512x512/apps/org.ventaro.Ventaro.png \
    share/man/man1/ventaro.1 share/man/man8/ventaro-smc.8 share/man/man1/ventaro-smc-emulator.1 \
    share/dbus-1/system.d/org.ventaro.Ventaro.conf share/polkit-1/actions/org.ventaro.Ventaro.policy; do
    [[ -f $prefix/$file ]] || fail "not installed: $file"
done
compgen -G "$prefix/lib*/ventaro/ventaro-network.so" >/dev/null ||
    compgen -G "$prefix/lib/*/ventaro/ventaro-network.so" >/dev/null ||
    fail "not installed: the network module under lib/ventaro"
[[ -f $stage/lib/systemd/system/ventaro.service || -f $prefix/lib/systemd/system/ventaro.service ]] ||
    fail "not installed: the system service's unit under lib/systemd/system"
[[ ! -e $prefix/bin/smc && ! -e $prefix/share/ventaro/smc ]] || fail "the smc tool is on the PATH or among the data"
[[ ! -e $prefix/share/ventaro/ventaro-headless ]] || fail "the headless program is among the data"
[[ $(stat -c %a "$prefix/libexec/ventaro/smc") == 755 ]] || fail "the smc tool's mode is not 755"
find "$prefix" -name '*.app' | grep -q . && fail "a bundle folder was installed"

[[ $("$prefix/bin/ventaro" --version) == "ventaro $version" ]] ||
    fail "--version says \"$("$prefix/bin/ventaro" --version)\", not ventaro $version"
grep -A1 CFBundleVersion "$prefix/share/ventaro/Info.plist" | grep -q "<string>$version</string>" ||
    fail "Info.plist does not carry version $version"

"$prefix/bin/ventaro-smc-emulator" --model MacBookPro11,1 --socket "$socket" --load 0.8 2>/dev/null &
emulator_pid=$!
wait_for_socket "$socket"

# Nothing may be written under the prefix: the staged tree is read-only while
# the application runs, and must come out as it went in.
before=$(find "$stage" -printf '%p %s %T@\n' | sort)
chmod -R a-w "$stage"
rm -rf "$XDG_CONFIG_HOME/ventaro" "$XDG_CONFIG_HOME/autostart"
mkdir -p "$XDG_CONFIG_HOME/ventaro"
cat >"$XDG_CONFIG_HOME/ventaro/settings.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>AtStartUp</key><true/>
</dict>
</plist>
PLIST
QT_LOGGING_RULES="ventaro.*.debug=true" VENTARO_SMC="emulator:$socket" "$prefix/bin/ventaro" >"$log" 2>&1 &
app_pid=$!
for _ in $(seq 200); do
    grep -q "ventaro.monitor: fan 1" "$log" && break
    kill -0 "$app_pid" 2>/dev/null || fail "the application ended by itself"
    sleep 0.05
done
grep -Eq "ventaro.monitor: fan 1 [1-9][0-9]* rpm .*CPU [1-9][0-9]* °C" "$log" ||
    fail "no live readings within 10 seconds"
grep -q "installed at \"$prefix\" resources in \"$prefix/share/ventaro\" smc tool \"$prefix/libexec/ventaro/smc\"" "$log" ||
    fail "the application did not find its pieces under the staged prefix"
grep -q "ventaro.bundle: .*missing" "$log" && fail "something was missing"
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[[ $status -eq 0 ]] || fail "exit status $status after SIGTERM"
chmod -R u+w "$stage"
after=$(find "$stage" -printf '%p %s %T@\n' | sort)
[[ $before == "$after" ]] || fail "the run changed the installed tree: $(diff <(echo "$before") <(echo "$after"))"

# The first word of a desktop entry's Exec line, quotes aside.
command_of() { sed -n 's/^Exec=//p' "$1" | head -n 1 | awk '{print $1}' | tr -d '"'; }
login_item=$XDG_CONFIG_HOME/autostart/org.ventaro.Ventaro.desktop
[[ -f $login_item ]] || fail "no login item $login_item"
desktop_command=$(command_of "$prefix/share/applications/org.ventaro.Ventaro.desktop")
[[ $(command_of "$login_item") == "$desktop_command" ]] ||
    fail "the login item starts \"$(command_of "$login_item")\", the desktop entry \"$desktop_command\""

# The headless program, which the installed ventaro hands over to, finds the
# installation's machine list and runs until SIGTERM. No bus of the machine's.
[[ $("$prefix/bin/ventaro" --headless --version) == "ventaro $version" ]] ||
    fail "--headless --version says \"$("$prefix/bin/ventaro" --headless --version)\""
readings=$(grep -m1 'ventaro.monitor: fan 1' "$log")
: >"$log"
DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
    VENTARO_SMC="emulator:$socket" "$prefix/bin/ventaro" --headless \
    --settings "$XDG_CONFIG_HOME/headless.plist" >"$log" 2>&1 &
app_pid=$!
for _ in $(seq 200); do
    grep -q "controlling the fans" "$log" && break
    kill -0 "$app_pid" 2>/dev/null || fail "the headless program ended by itself"
    sleep 0.05
done
grep -q "controlling the fans of MacBookPro11,1" "$log" || fail "the headless program did not start"
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[[ $status -eq 0 ]] || fail "the headless program's exit status was $status after SIGTERM"
echo "ok: $readings"
