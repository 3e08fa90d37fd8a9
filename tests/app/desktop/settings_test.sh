#!/usr/bin/env bash
# The settings window on a real X server: Xvfb + openbox + xcompmgr and a private session bus, all started
# here and ended here by process id. Usage: settings_test.sh PROGRAM OUTPUT_DIR
set -u
program=$1
out=$2
source "$(dirname "$(readlink -f "$0")")/../../support/x_session.sh"
in_test_bus "$@"
need_tools Xvfb openbox xcompmgr xdotool xwininfo xprop xev import dbus-send
mkdir -p "$out"
temp_home

start_x
start_openbox_composited

QSG_INFO=1 "$program" --hidden >"$out/kestrove.log" 2>&1 & # QSG_INFO: Qt Quick names its scene graph
kestrove=$!
pids+=($kestrove)
wait_until 60 "the program to serve its bus object" served_on_bus "${KESTROVE_BUNDLE_ID:-org.kestrove.Kestrove}" show || exit 1

# Waits for a condition (shell code) for up to 60 s.
wait_for() { wait_until 60 "$1" eval "$1"; }
# The settings window: the one of ours the window manager frames (the overlays have no frame).
window() {
    local w
    for w in $(xdotool search --onlyvisible --name '^Kestrove$' 2>/dev/null); do
        xprop -id "$w" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '=' && { echo "$w"; return 0; }
    done
    return 1
}
# "x y width height" of the window's client area.
geometry() {
    local info
    info=$(xwininfo -id "$1")
    echo "$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info") $(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")" \
        "$(sed -n 's/.*Width: *//p' <<<"$info") $(sed -n 's/.*Height: *//p' <<<"$info")"
}

last=
# A second start opens the running one's settings, on Scenes.
timeout 120 "$program" >"$out/second.log" 2>&1 || fail "the second start failed"
wait_for window || { echo "FAIL: no settings window"; exit 1; }
id=$(window)
wait_until 60 "the settings window to settle" same_again last geometry "$id"
import -window root "$out/settings.png"
read -r x y w h < <(geometry "$id")
echo "window $id at $x,$y ${w}x$h"
[ "$w" -eq 816 ] && [ "$h" -eq 680 ] || fail "the window is ${w}x$h, not 816x680"
# This X server's GL is a software rasteriser: the window is drawn by Qt Quick's software scene graph, on the
# program's own thread, never beside the overlay's frames on a thread of Qt Quick's.
grep -q "Loading backend software" "$out/kestrove.log" || fail "the settings window is not drawn in software"
grep -qx QSGRenderThread /proc/"$kestrove"/task/*/comm 2>/dev/null &&
    fail "the settings window is drawn on a thread of its own"

# It cannot be made smaller than its minimum: asked for less, it ends at its minimum.
before=$(geometry "$id")
resized() { [ "$(geometry "$id")" != "$before" ]; }
xdotool windowsize "$id" 500 400
wait_until 60 "the window manager to answer the resize" resized
last=
wait_until 60 "the settings window to settle" same_again last geometry "$id"
read -r x y w h < <(geometry "$id")
[ "$w" -ge 790 ] && [ "$h" -ge 585 ] || fail "the window shrank to ${w}x$h"

# Moved, closed and opened again, it comes back where it was.
before=$(geometry "$id")
xdotool windowmove "$id" 120 60
wait_until 60 "the window manager to move the window" resized
last=
wait_until 60 "the settings window to settle" same_again last geometry "$id"
read -r x y w h < <(geometry "$id")
echo "moved to $x,$y ${w}x$h"
xdotool windowactivate --sync "$id" 2>/dev/null
xdotool key ctrl+w
wait_for '[ -z "$(window)" ]' || fail "Ctrl+W did not close the window"
timeout 120 "$program" >>"$out/second.log" 2>&1 || fail "the third start failed"
wait_for window || fail "the window did not open again"
back() { [ "$(geometry "$(window)")" = "$x $y $w $h" ]; }
wait_until 60 "the window to come back where it was" back
read -r x2 y2 w2 h2 < <(geometry "$(window)")
echo "reopened at $x2,$y2 ${w2}x$h2"
[ "$x2 $y2 $w2 $h2" = "$x $y $w $h" ] || fail "the window came back at $x2,$y2 ${w2}x$h2, not $x,$y ${w}x$h"

kill -0 "$kestrove" 2>/dev/null || fail "the program ended early"
echo "screenshot: $out/settings.png"
[ $failures -eq 0 ]
