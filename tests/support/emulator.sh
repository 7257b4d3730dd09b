# SPDX-License-Identifier: GPL-3.0-or-later
# Shell helpers for tests that start smc-emulator.
# shellcheck shell=bash

# wait_for_socket NAME: waits up to 5 s for an abstract socket NAME to listen.
wait_for_socket() {
    local _
    for _ in $(seq 100); do
        grep -q "@$1\$" /proc/net/unix && return 0
        sleep 0.05
    done
    echo "no emulator listens on the socket $1" >&2
    return 1
}
