# Shared by scripts/demo and scripts/test: packages, configure and build.
# shellcheck shell=bash

ZELTO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
ZELTO_BUILD="${ZELTO_BUILD:-$ZELTO_ROOT/build}"

ZELTO_BUILD_PACKAGES=(
    cmake ninja-build pkg-config g++
    qt6-base-dev qt6-declarative-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
    qcoro-qt6-dev qtkeychain-qt6-dev libmpv-dev libqrencode-dev libbenchmark-dev
    libcurl4-openssl-dev zlib1g-dev libsimdjson-dev libxml2-dev
    # The tests' configuration runs the translation checker, so it needs Python to configure.
    python3
)
# Providers' names and the lock mark carry emoji, which need a colour emoji font to show.
ZELTO_RUNTIME_PACKAGES=(
    qml6-module-qtquick qml6-module-qtqml qml6-module-qtqml-models
    qml6-module-qtqml-workerscript qml6-module-qtquick-controls
    qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtquick-window
    qml6-module-qtquick-shapes qml6-module-qtquick-dialogs
    qml6-module-qt5compat-graphicaleffects qml6-module-qttest
    fonts-dejavu-core fonts-noto-core fonts-noto-color-emoji libsecret-1-0 gnome-keyring dbus
)
# The devpanel that scripts/demo starts makes its test streams with ffmpeg.
ZELTO_DEMO_PACKAGES=(
    ffmpeg
)
ZELTO_TEST_PACKAGES=(
    xvfb xauth x11-utils mesa-utils libgl1-mesa-dri ffmpeg dbus-x11 libsecret-tools imagemagick
    openssl desktop-file-utils
)

# Installs whichever of the given Debian packages are missing; nothing when all are present.
zelto_install() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends \
        "${missing[@]}"
}

zelto_build() {
    cmake -S "$ZELTO_ROOT" -B "$ZELTO_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$ZELTO_BUILD" -j2
}
