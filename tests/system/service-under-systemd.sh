#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The system service under a real systemd as PID 1: boots a Debian 12 root in
# systemd-nspawn, installs the package, and shows what an administrator sees.
#
#   - without the SMC, the enabled service is skipped (not failed), says once
#     what is missing, and starts when the device appears;
#   - /run is read-only inside the service, and the bus still answers;
#   - `ventaro --mode auto --start` survives `systemctl restart` and kill -9;
#   - start/stop cycles with "resetD" on restore both fans every time;
#   - a hand edit of the settings survives a restart;
#   - `apt purge` leaves nothing.
#
# The applesmc driver's stand-in is a folder of its files on a tmpfs over
# /sys/devices/platform (the fans' speeds, a CPU temperature); the machine's
# model, which a Mac's firmware gives, is a file bound at
# /sys/class/dmi/id/product_name. Ends with "N passed, M failed"; exit status 0
# when nothing failed, 2 on bad usage or a missing tool.
#
#   sudo tests/system/service-under-systemd.sh [--deb FILE] [--cycles N]
#        [--cache DIR] [--fresh] [--keep]
#
#   --deb FILE    the package to install (default: scripts/package builds it)
#   --cycles N    start/stop cycles with "resetD" on (default 50)
#   --cache DIR   where the Debian 12 root is kept between runs
#                 (default /var/cache/ventaro-system-test)
#   --fresh       make that root again (debootstrap from deb.debian.org)
#   --keep        leave the work folder (the container's root and log) behind
set -uo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
deb=
cycles=50
cache=/var/cache/ventaro-system-test
fresh=0
keep=0
while (($#)); do
    case $1 in
    --deb) deb=$(realpath "$2") && shift ;;
    --cycles) cycles=$2 && shift ;;
    --cache) cache=$2 && shift ;;
    --fresh) fresh=1 ;;
    --keep) keep=1 ;;
    -h | --help)
        sed -n '3,/^set -uo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "unknown option $1 (see --help)" >&2
        exit 2
        ;;
    esac
    shift
done
if ((EUID != 0)); then
    echo "run it as root: it boots a container" >&2
    exit 2
fi
for tool in systemd-nspawn debootstrap nsenter; do
    command -v "$tool" >/dev/null || {
        echo "$tool is missing (apt install systemd-container debootstrap util-linux)" >&2
        exit 2
    }
done

# A two-fan Mac of the machine list; the restore writes its Minspeed.
readonly model=MacBookPro8,2 minspeed=2000 maxspeed=5500
readonly device=/sys/devices/platform/applesmc.768
# What the journal says when the driver is not loaded.
readonly missing='modprobe applesmc'

passed=0
failed=0
check() { # NAME COMMAND...: one result line
    local name=$1
    shift
    if "$@"; then
        echo "ok - $name"
        passed=$((passed + 1))
    else
        echo "FAIL - $name"
        failed=$((failed + 1))
    fi
}
log() { echo "# $*"; }

# The Debian 12 root, made once and kept: polkitd wants libpam-systemd, the
# program its Qt libraries.
image=$cache/bookworm
if ((fresh)) || [[ ! -x $image/lib/systemd/systemd ]]; then
    log "making the Debian 12 root in $image (a few minutes)"
    rm -rf "$image" "$image.new"
    mkdir -p "$cache"
    debootstrap --variant=minbase \
        --include=systemd,systemd-sysv,dbus,libpam-systemd,polkitd,sudo,procps,qt6-qpa-plugins,libqt6core6,libqt6dbus6,libqt6gui6,libqt6widgets6,libqt6opengl6,libqt6openglwidgets6,libqt6uitools6,libplist3,libsecret-1-0 \
        bookworm "$image.new" http://deb.debian.org/debian >"$cache/debootstrap.log" 2>&1 || {
        echo "debootstrap failed: see $cache/debootstrap.log" >&2
        exit 2
    }
    mv "$image.new" "$image"
fi
if [[ -z $deb ]]; then
    log "building the package"
    deb=$(cd "$repo" && scripts/package | tail -n 1) && deb=$repo/$deb || {
        echo "scripts/package failed" >&2
        exit 2
    }
fi
[[ -f $deb ]] || {
    echo "no package $deb" >&2
    exit 2
}

work=$(mktemp -d /var/tmp/ventaro-system-test.XXXXXX)
nspawn=
cleanup() {
    if [[ -n $nspawn ]] && kill -0 "$nspawn" 2>/dev/null; then
        kill -TERM "$nspawn" # an orderly shutdown of the container
        for _ in $(seq 50); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.2; done
        kill -KILL "$nspawn" 2>/dev/null
    fi
    if ((keep)); then
        echo "# kept $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
log "copying the root to $work"
cp -a "$image" "$work/root"
cp "$deb" "$work/root/root/ventaro.deb" # the container has a /tmp of its own
echo "$model" >"$work/product_name"

systemd-nspawn --boot --register=no --keep-unit --quiet -D "$work/root" \
    --tmpfs=/sys/devices/platform --tmpfs=/sys/class \
    --bind-ro="$work/product_name:/sys/class/dmi/id/product_name" \
    --console=pipe </dev/null >"$work/console.log" 2>&1 &
nspawn=$!

# The container's PID 1, as the host sees it.
leader=
for _ in $(seq 100); do
    leader=$(pgrep -P "$nspawn" -x systemd | head -n 1)
    [[ -n $leader ]] && break
    sleep 0.1
done
[[ -n $leader ]] || {
    echo "the container did not boot: $(cat "$work/console.log")" >&2
    exit 1
}
in_ct() { nsenter -t "$leader" -a env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
until in_ct systemctl is-system-running --wait >/dev/null 2>&1 ||
    [[ $(in_ct systemctl is-system-running 2>/dev/null) == degraded ]]; do
    kill -0 "$nspawn" 2>/dev/null || {
        echo "the container stopped while booting" >&2
        exit 1
    }
    sleep 0.5
done
log "booted: $(in_ct systemctl is-system-running)"

# Waits up to $1 seconds for the shell command $2 (in the container) to succeed.
wait_for() {
    local deadline=$((SECONDS + $1))
    until in_ct sh -c "$2" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
}
active() { wait_for "${1:-10}" 'systemctl is-active -q ventaro.service'; }
main_pid() { in_ct systemctl show -P MainPID ventaro.service; }
fan_mins() { in_ct sh -c "echo \$(cat $device/fan1_min) \$(cat $device/fan2_min)"; }
running_auto() { in_ct ventaro --status 2>&1 | grep -q 'automatic control running'; }

# The driver's files, made aside and moved in at once, as the driver makes
# the device whole.
plug_standin() {
    in_ct sh -c "
        set -e
        d=/sys/devices/platform/.applesmc.new
        rm -rf \$d
        mkdir \$d
        for n in 1 2; do
            echo 2000 >\$d/fan\${n}_input
            echo $minspeed >\$d/fan\${n}_min
            echo $maxspeed >\$d/fan\${n}_max
            echo 2000 >\$d/fan\${n}_output
            echo 0 >\$d/fan\${n}_manual
        done
        echo TC0D >\$d/temp1_label
        echo 70000 >\$d/temp1_input
        mv \$d $device"
}

unplug_standin() {
    in_ct sh -c "mv $device /sys/devices/platform/.applesmc.gone && rm -rf /sys/devices/platform/.applesmc.gone"
}

log "installing $(basename "$deb")"
in_ct apt-get install -y -q --no-install-recommends /root/ventaro.deb >"$work/install.log" 2>&1 ||
    {
        cat "$work/install.log" >&2
        exit 1
    }
# The restore at stop on, as an administrator would set it before the start.
in_ct sh -c 'mkdir -p /etc/ventaro && cat >/etc/ventaro/settings.plist' <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>resetD</key>
	<true/>
</dict>
</plist>
EOF

# --- No SMC: skipped and waiting, one line, then started by the device.
in_ct systemctl enable --now ventaro.service >/dev/null 2>&1
sleep 1
check "without the SMC the service is skipped, not failed" \
    test "$(in_ct systemctl show -P ActiveState ventaro.service)" = inactive
check "without the SMC systemd does not restart it" \
    test "$(in_ct systemctl show -P NRestarts ventaro.service)" = 0
said() { in_ct journalctl -q -u ventaro.service --no-pager | grep -c "$missing"; }
check "the journal says once what is missing and how to load it ($(said) lines)" \
    test "$(said)" = 1
# Stopped by its administrator while it waits, it stays stopped.
in_ct systemctl stop ventaro.service
plug_standin
sleep 2
stays_stopped() { ! in_ct systemctl is-active -q ventaro.service; }
check "stopped while it waits, the service stays stopped when the device appears" stays_stopped
unplug_standin
in_ct systemctl start ventaro.service
plug_standin
check "the service starts when the device appears" active 15
check "the line about the driver was said once per start, no more" test "$(said)" = 2
# What an administrator would do if it did not, so that the rest shows more.
if ! in_ct systemctl is-active -q ventaro.service; then
    in_ct systemctl reset-failed ventaro.service
    in_ct systemctl start ventaro.service
    active
fi

# --- The sandbox: /run read-only, the bus and the settings' folder usable.
in_service() { nsenter -t "$leader" -a nsenter -t "$(main_pid)" -m "$@"; }
run_read_only() { ! in_service touch /run/ventaro-probe 2>/dev/null; }
etc_writable() { in_service sh -c 'touch /etc/ventaro/probe && rm /etc/ventaro/probe'; }
answers() { in_ct ventaro --status >/dev/null; }
check "/run is read-only inside the service" run_read_only
check "/etc/ventaro is writable inside the service" etc_writable
check "the service answers on the system bus" answers

# --- Automatic control through a restart and a kill.
in_ct ventaro --mode auto --start >"$work/start.log" 2>&1
check "ventaro --mode auto --start starts automatic control" running_auto
in_ct systemctl restart ventaro.service
active
check "after systemctl restart automatic control runs" running_auto
before=$(main_pid)
in_ct kill -9 "$before"
restarted() {
    wait_for 15 "test \"\$(systemctl show -P MainPID ventaro.service)\" != $before &&
        systemctl is-active -q ventaro.service"
}
check "after kill -9 systemd starts it again" restarted
check "after kill -9 automatic control runs" running_auto

# --- The restore at stop.
unrestored=0
for ((i = 1; i <= cycles; i++)); do
    # Left by a run before, or by the controller: anything but the minimum.
    in_ct sh -c "echo 3333 >$device/fan1_min; echo 3333 >$device/fan2_min"
    # systemd's limit of 5 starts in 10 seconds (the service's, and its
    # path's, which the service wants) is not what this shows.
    in_ct systemctl reset-failed ventaro.service ventaro-smc.path 2>/dev/null
    if ! in_ct systemctl start ventaro.service 2>/dev/null; then
        log "cycle $i: the start failed:"
        in_ct journalctl -q -u ventaro.service -n 8 --no-pager | sed 's/^/#   /'
    fi
    sleep 0.$((RANDOM % 10))
    in_ct systemctl stop ventaro.service
    mins=$(fan_mins)
    if [[ $mins != "$minspeed $minspeed" ]]; then
        unrestored=$((unrestored + 1))
        log "cycle $i: minimum speeds $mins after the stop"
    fi
done
check "$cycles start/stop cycles with resetD on restore both fans ($unrestored did not)" \
    test "$unrestored" = 0
no_failed_restore() {
    ! in_ct journalctl -q -u ventaro.service --no-pager | grep -E 'is not restored|failed, exit status'
}
check "no restore write failed in the journal" no_failed_restore

# --- A hand edit while it runs survives a restart.
in_ct systemctl reset-failed ventaro.service
in_ct systemctl start ventaro.service
active
in_ct perl -0pi -e 's{\s*<key>notifictemp</key>\s*<[^>]*>[^<]*</integer>}{}; s{<dict>}{<dict>\n\t<key>notifictemp</key>\n\t<integer>77</integer>}' \
    /etc/ventaro/settings.plist
before=$(main_pid)
in_ct systemctl restart ventaro.service
check "the service restarts after the edit" restarted
edit_kept() {
    in_ct sh -c 'tr -d "\n\t " </etc/ventaro/settings.plist |
        grep -q "<key>notifictemp</key><integer>77</integer>"'
}
check "a hand edit of the settings survives a restart" edit_kept

# --- Purge.
in_ct apt-get purge -y -q ventaro >"$work/purge.log" 2>&1
left=$(in_ct sh -c 'ls -d /etc/ventaro /lib/systemd/system/ventaro* /usr/lib/systemd/system/ventaro* \
    /lib/udev/rules.d/*ventaro* /usr/libexec/ventaro /usr/share/ventaro 2>/dev/null;
    find /etc/systemd -name "*ventaro*" 2>/dev/null' | tr '\n' ' ')
check "apt purge leaves nothing${left:+ (left: $left)}" test -z "$left"

echo "$passed passed, $failed failed"
((failed == 0))
