#!/usr/bin/env bash
# Installs the Debian 12 packages of the sets named (build, runtime, test; all three when none is named).
# Idempotent. build: what compiles the program; runtime: what the program loads while it runs; test: what
# the tests, the benchmarks and the package check need besides the other two.
set -euo pipefail

build=(
    cmake ninja-build g++ pkg-config
    # Qt 6: widgets, OpenGL, network, D-Bus, Quick, and the QML compilers
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-declarative-dev qt6-declarative-dev-tools
    # pictures, X11, sound, GL, GIO
    libwebp-dev libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-xinput-dev libxcb-screensaver0-dev
    libxcb-dpms0-dev libxcb-randr0-dev libxcb-xfixes0-dev libxcb-shape0-dev libx11-xcb-dev
    libpulse-dev libgl-dev libegl-dev libglib2.0-dev
    # the interface's accessibility builds on Qt Quick's accessible item
    qt6-declarative-private-dev
)
runtime=(
    # the X11 platform plugin and the QML modules the settings window and the popover load
    qt6-qpa-plugins qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-window
    qml6-module-qtquick-layouts qml6-module-qtqml-workerscript qml6-module-qtquick-templates
    # OpenGL through Mesa (its software renderer where there is no GPU)
    libgl1-mesa-dri libegl-mesa0
    # a font with digits for the fireworks outlines; folder icons through GIO metadata (gvfs keeps it)
    fonts-dejavu-core gvfs
)
test=(
    libgtest-dev libgmock-dev libbenchmark-dev clang-format git
    # desktop and bus tests: a real X server, window manager, compositor, tools, a private bus
    xvfb openbox xcompmgr xdotool x11-utils xterm imagemagick dbus dbus-x11 python3 python3-dbusmock
    openssl
    # real desktops: a second window manager and compositor, a dock, a bottom panel, RandR monitors
    xfwm4 picom plank tint2 x11-xserver-utils
    # the interface tests' font; the popover's desktop test: an XEmbed tray
    fonts-inter trayer
    # sound tests: the tools to record and inspect a private sound server
    pulseaudio-utils
    # desktop pictures through xfconf in the tests
    xfconf
    # the package check: the Debian package's tools, the desktop entry's and the description's validators,
    # the manual page's formatter
    dpkg-dev desktop-file-utils appstream groff-base
    # the interface's accessibility test: the tree read over AT-SPI on a private bus
    at-spi2-core python3-gi gir1.2-atspi-2.0
)

sets=("$@")
[ ${#sets[@]} -eq 0 ] && sets=(build runtime test)
packages=()
for set in "${sets[@]}"; do
    case $set in
    build) packages+=("${build[@]}") ;;
    runtime) packages+=("${runtime[@]}") ;;
    test)
        packages+=("${test[@]}")
        # The PulseAudio daemon only where PipeWire's PulseAudio service is not installed: on a PipeWire
        # desktop its user service would fight PipeWire for the session's sound socket (the tests then start
        # PipeWire instead).
        if ! dpkg-query -W -f='${Status}' pipewire-pulse 2>/dev/null | grep -q "install ok installed"; then
            packages+=(pulseaudio)
        fi
        ;;
    *)
        echo "install-deps.sh: no set named $set (build, runtime, test)" >&2
        exit 2
        ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
