# SPDX-License-Identifier: GPL-3.0-or-later
# What a process costs while it idles, read from /proc and strace; sourced by
# the benchmarks that compare an idle Ventaro with a yardstick.

# alive PID: the process runs (an orphan's zombie may linger where nothing reaps).
alive() {
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1) || return 1
    [[ -n $state && $state != Z ]]
}

# memory PID: "RSS PSS" in KiB.
memory() {
    awk '/^Rss:/ {r = $2} /^Pss:/ {p = $2} END {print r, p}' "/proc/$1/smaps_rollup"
}

# activity PID SNAPSHOT: writes each thread's context switches and nanoseconds
# on a CPU so far ("TID SWITCHES NANOSECONDS") to SNAPSHOT.
activity() {
    local task
    for task in /proc/"$1"/task/*; do
        awk -v t="${task##*/}" '/^(non)?voluntary_ctxt_switches:/ {n += $2}
            FILENAME ~ /schedstat$/ {ns = $1} END {printf "%s %d %.0f\n", t, n, ns}' \
            "$task/status" "$task/schedstat" 2>/dev/null || true
    done >"$2"
}

# since FROM TO COLUMN: the growth of a snapshot's column (2 switches, 3 CPU
# nanoseconds) between two snapshots. A thread that ended in between takes its
# count with it; one that started counts from zero.
since() {
    awk -v c="$3" 'NR == FNR {before[$1] = $c; next} {n += $c - ($1 in before ? before[$1] : 0)} END {printf "%.0f\n", n}' "$1" "$2"
}

# syscalls PID SECONDS OUTPUT: system calls per second over SECONDS (background).
# Attaching interrupts each thread's waiting call, which the kernel then resumes
# as restart_syscall: those are strace's, not the program's.
syscalls() {
    timeout -s INT "$2" strace -c -f -q -p "$1" -o "$3.strace" >/dev/null 2>&1 || true
    awk -v s="$2" '$NF == "restart_syscall" {r = $4} $NF == "total" {t = $4} END {print (t - r) / s}' \
        "$3.strace" >"$3"
}

median() {
    sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
