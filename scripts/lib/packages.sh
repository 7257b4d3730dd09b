# SPDX-License-Identifier: GPL-3.0-or-later
# Debian 12 packages the project needs, and a function that installs the missing ones.
# shellcheck shell=bash

# What a build needs beyond build-essential: exactly the Build-Depends of
# debian/control, besides debhelper (a test compares the two lists).
VENTARO_BUILD_DEPENDS=(
    cmake ninja-build pkg-config python3
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-tools-dev qt6-tools-dev-tools
    qt6-svg-dev qt6-l10n-tools qt6-translations-l10n
    libsecret-1-0 libsecret-1-dev libplist++-dev libplist-dev
)
# The default configuration looks for the test and benchmark libraries too, so
# they belong to a build here even when only the application is built; the
# package is built without them.
VENTARO_BUILD_PACKAGES=(build-essential "${VENTARO_BUILD_DEPENDS[@]}"
    libgtest-dev libgmock-dev libbenchmark-dev)
VENTARO_TEST_PACKAGES=(
    clang clang-format libclang-rt-14-dev
    python3-dbusmock python3-gi dbus libglib2.0-bin gnome-keyring libsecret-tools desktop-file-utils
    appstream groff-base git
    xvfb xauth x11-utils xdotool imagemagick trayer fonts-dejavu-core
    sudo systemd
)
VENTARO_DEMO_PACKAGES=(xvfb xauth x11-utils imagemagick trayer fonts-dejavu-core)
# scripts/package: the Debian tools that build the package and check it.
VENTARO_PACKAGE_PACKAGES=(debhelper dpkg-dev fakeroot lintian appstream desktop-file-utils git)

as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "Installing packages needs root: run this as root or install sudo." >&2
        return 1
    fi
}

# install_packages PKG...: installs those not yet installed, with one apt-get run.
install_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    ((${#missing[@]})) || return 0
    echo "Installing: ${missing[*]}"
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 \
        install -y --no-install-recommends "${missing[@]}"
}
