#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A manual page formats without a warning, as lintian and man check it.
#
#   lint-man.sh GROFF PAGE
set -euo pipefail
warnings=$(LC_ALL=C.UTF-8 "$1" -man -ww -z -rCHECKSTYLE=3 -K utf8 "$2" 2>&1)
if [[ -n $warnings ]]; then
    echo "$warnings" >&2
    exit 1
fi
