#!/usr/bin/env bash
# Installs every Debian 12 package that Kestrove's build, tests and program need. Idempotent.
set -euo pipefail

packages=(
    # build, tests, benchmarks
    cmake ninja-build g++ pkg-config git libgtest-dev libgmock-dev libbenchmark-dev clang-format
    # Qt 6: widgets, OpenGL, network, D-Bus, Quick
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-declarative-dev
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-window qml6-module-qtquick-layouts
    qml6-module-qtqml-workerscript qml6-module-qtquick-templates qt6-declarative-dev-tools
    # pictures, X11, sound, GL
    libwebp-dev libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-xinput-dev libxcb-screensaver0-dev
    libxcb-dpms0-dev libxcb-randr0-dev libxcb-xfixes0-dev libxcb-shape0-dev libx11-xcb-dev
    libpulse-dev libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0
    # desktop and bus tests: a real X server, window manager, compositor, tools, a private bus
    xvfb openbox xcompmgr xdotool x11-utils xterm imagemagick dbus dbus-x11 python3 python3-dbusmock
    openssl
    # real desktops: a second window manager and compositor, a dock, a bottom panel, RandR monitors
    xfwm4 picom plank tint2 x11-xserver-utils
    # a font with digits for the fireworks outlines (also in tests without a desktop); the interface tests' font
    fonts-dejavu-core fonts-inter
    # the popover's desktop test: an XEmbed tray
    trayer
    # sound tests: a private sound server, and its tools to record and inspect it
    pulseaudio-utils
    # folder icons through GIO metadata (gvfs keeps it); desktop pictures through xfconf in the tests
    libglib2.0-dev gvfs xfconf
    # build: the interface's accessibility builds on Qt Quick's accessible item
    qt6-declarative-private-dev
    # interface tests: the accessibility tree read over AT-SPI on a private bus
    at-spi2-core python3-gi gir1.2-atspi-2.0
)
# The PulseAudio daemon only where PipeWire's PulseAudio service is not installed: on a PipeWire desktop its
# user service would fight PipeWire for the session's sound socket (the tests then start PipeWire instead).
if ! dpkg-query -W -f='${Status}' pipewire-pulse 2>/dev/null | grep -q "install ok installed"; then
    packages+=(pulseaudio)
fi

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
