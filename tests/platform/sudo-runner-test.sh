#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs tst_platform_SudoRunner against the real sudo: as root, as a throwaway user
# whose sudoers rule allows one program, and as a throwaway user without any rule.
# The users, the rule and the files go away on every way out.
set -euo pipefail

test_binary=$1
if [[ $(id -u) -ne 0 ]]; then
    echo "SKIP: creating the throwaway users and their sudoers rule needs root"
    exit 77
fi
for tool in sudo useradd userdel chpasswd setpriv visudo; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

tag=$$
permitted=vtrsudo$tag
unpermitted=vtrnosudo$tag
rule=/etc/sudoers.d/ventaro-test-$tag
# Spaces, quotes and non-ASCII must all reach sudo unchanged.
password='pa ss "q'"'"'uo" wörd€'
dir=$(mktemp -d /tmp/ventaro-sudo.XXXXXX)

cleanup() {
    rm -f "$rule"
    userdel "$permitted" 2>/dev/null || true
    userdel "$unpermitted" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

chmod 755 "$dir"
cp "$test_binary" "$dir/tst"
cat > "$dir/write-as-root" <<'SCRIPT'
#!/bin/sh
out=$1
id -u > "$out"
for arg in "$@"; do printf '%s\n' "$arg" >> "$out"; done
echo boom >&2
exit 7
SCRIPT
chmod 755 "$dir/write-as-root"

for user in "$permitted" "$unpermitted"; do
    useradd --no-create-home --home-dir "$dir/$user" --shell /usr/sbin/nologin "$user"
    printf '%s:%s\n' "$user" "$password" | chpasswd
    install -d -o "$user" -m 700 "$dir/$user"
done
printf '%s ALL=(root) %s\n' "$permitted" "$dir/write-as-root" > "$rule.tmp"
visudo -cqf "$rule.tmp"
chmod 440 "$rule.tmp"
mv "$rule.tmp" "$rule"

status=0
echo "== as root"
"$dir/tst" || status=1
for role in permitted unpermitted; do
    user=$permitted
    [[ $role == unpermitted ]] && user=$unpermitted
    echo "== as $user ($role)"
    setpriv --reuid="$user" --regid="$user" --init-groups \
        env -i PATH=/usr/bin:/bin HOME="$dir/$user" XDG_RUNTIME_DIR="$dir/$user" \
        VENTARO_TEST_ROLE=$role VENTARO_TEST_PASSWORD="$password" VENTARO_TEST_PROGRAM="$dir/write-as-root" \
        "$dir/tst" || status=1
done
exit $status
