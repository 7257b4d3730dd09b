#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# debian/control's Build-Depends are exactly what scripts/lib/packages.sh installs
# for a build (debhelper aside, which only the package build needs).
#
#   build-depends.sh REPOSITORY
set -euo pipefail
cd "$1"
source scripts/lib/packages.sh
control=$(sed -n '/^Build-Depends:/,/^[^ ]/p' debian/control | sed '1d;$d' |
    tr -d ' ,' | sed 's/(.*//' | grep -v '^debhelper-compat$' | grep -v '^$' | sort)
script=$(printf '%s\n' "${VENTARO_BUILD_DEPENDS[@]}" | sort)
if [[ $control != "$script" ]]; then
    echo "debian/control and VENTARO_BUILD_DEPENDS differ:" >&2
    diff <(echo "$control") <(echo "$script") >&2 || true
    exit 1
fi
