#!/usr/bin/env bash
# What a screen reader reads of the settings window and the popover: the program on Xvfb + openbox +
# xcompmgr + trayer, a private session bus with the AT-SPI bus on it, a monitor with an EDID name, the tree
# read over AT-SPI (atspi_tree.py) after keyboard steps. Usage: accessibility_test.sh PROGRAM SET_EDID OUT
set -u
program=$1
set_edid=$2
out=$3
here=$(dirname "$(readlink -f "$0")")
source "$here/../../support/x_session.sh"
in_test_bus "$@"
need_tools Xvfb openbox xcompmgr trayer xdotool xwininfo import dbus-send
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "SKIP: at-spi-bus-launcher is missing"; exit 77; }
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    { echo "SKIP: python3-gi or gir1.2-atspi-2.0 is missing"; exit 77; }
mkdir -p "$out"
temp_home

start_x 1400x1800x24 # tall enough for a whole section in view: Qt reads what is scrolled away as invisible
start_openbox_composited
trayer --edge bottom --align right --widthtype request --height 22 --SetDockType true --SetPartialStrut true \
    --transparent false --tint 0x303840 >/dev/null 2>&1 &
pids+=($!)
wait_for() {
    for _ in $(seq "${2:-150}"); do eval "$1" >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}
tray=""
wait_for 'tray=$(xdotool search --onlyvisible --name "^panel$" | head -n1); [ -n "$tray" ]' 300 ||
    { echo "FAIL: no tray"; exit 1; }
# With the tray connected the server keeps the EDID (an X server with no clients starts afresh).
"$set_edid" "DELL U2720Q" || fail "the X server took no EDID"

# The accessibility bus, on the test's session bus.
"$launcher" --launch-immediately >/dev/null 2>&1 &
pids+=($!)
wait_for 'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress' 100 ||
    { echo "SKIP: the accessibility bus did not start"; exit 77; }

# The settings window remembers a frame tall enough for a whole section.
mkdir -p "$XDG_CONFIG_HOME/kestrove"
printf '{"Kestrove controls": "40 40 900 1700"}' >"$XDG_CONFIG_HOME/kestrove/settings.json"
# Qt serves its tree on that bus whether or not a screen reader asked for it.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" >"$out/kestrove.log" 2>&1 &
kestrove=$!
pids+=($kestrove)

read_tree() { /usr/bin/python3 "$here/atspi_tree.py" "$1" "$out/$1.txt" || fail "the $1 tree"; }

settings=""
wait_for 'settings=$(xdotool search --onlyvisible --name "^Kestrove$" | head -n1); [ -n "$settings" ]' 300 ||
    { echo "FAIL: no settings window"; exit 1; }
read_tree settings-scenes
import -window root "$out/settings-scenes.png"

# The keyboard: the third section item (General), then Return.
xdotool windowactivate --sync "$settings" 2>/dev/null
xdotool key Tab Tab Tab Return
read_tree settings-general
import -window root "$out/settings-general.png"

# The popover, opened from the tray icon: it takes the keyboard, Tab reaches the run button, Return pauses.
geometry() { xwininfo -id "$tray" | sed -n "s/.*$1: *//p"; }
xdotool mousemove $(($(geometry 'Absolute upper-left X') + $(geometry Width) / 2)) \
    $(($(geometry 'Absolute upper-left Y') + $(geometry Height) / 2)) click 1
read_tree popover
xdotool key Tab Tab Return
read_tree popover-paused
import -window root "$out/popover-paused.png"

kill -0 "$kestrove" 2>/dev/null || fail "the program ended early"
[ $failures -eq 0 ]
