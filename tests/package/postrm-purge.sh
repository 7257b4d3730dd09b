#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The package's postrm under a root of its own (DPKG_ROOT): a purge removes
# what the system service made in /etc/ventaro, and the folder with it; a
# removal keeps it all; a file of the administrator's stays, with the folder.
#
#   postrm-purge.sh POSTRM
set -euo pipefail
postrm=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

made() {
    rm -rf "$root/etc"
    mkdir -p "$root/etc/ventaro"
    touch "$root/etc/ventaro/settings.plist" \
        "$root/etc/ventaro/settings.plist.damaged-20260101T000000Z" \
        "$root/etc/ventaro/settings.plist.aBc123"
}
postrm() {
    # The debhelper snippets' token is a comment here; they call what a
    # throwaway root lacks.
    DPKG_ROOT=$root sh -c "$(sed '/^#DEBHELPER#/d' "$postrm")" postrm "$@"
}

made
postrm remove
[[ -f $root/etc/ventaro/settings.plist ]] || fail "a removal deleted the settings"

made
postrm purge
[[ ! -e $root/etc/ventaro ]] || fail "a purge left: $(ls -A "$root/etc/ventaro" | tr '\n' ' ')"

made
echo mine >"$root/etc/ventaro/notes"
postrm purge
[[ $(ls -A "$root/etc/ventaro") == notes ]] ||
    fail "a purge with the administrator's file left: $(ls -A "$root/etc/ventaro" | tr '\n' ' ')"
exit "$failed"
