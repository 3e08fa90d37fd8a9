#!/usr/bin/env bash
# The settings window on a real X server: Xvfb + openbox + xcompmgr and a private session bus, all started
# here and ended here by process id. Usage: settings_test.sh PROGRAM OUTPUT_DIR
set -u
program=$1
out=$2
source "$(dirname "$(readlink -f "$0")")/../../support/x_session.sh"
in_test_bus "$@"
need_tools Xvfb openbox xcompmgr xdotool xwininfo xprop import
mkdir -p "$out"
temp_home

start_x
start_openbox_composited
sleep 1

"$program" --hidden >"$out/kestrove.log" 2>&1 &
kestrove=$!
pids+=($kestrove)
sleep 3

wait_for() {
    for _ in $(seq "${2:-50}"); do eval "$1" >/dev/null && return 0; sleep 0.1; done
    return 1
}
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

# A second start opens the running one's settings, on Scenes.
timeout 10 "$program" >"$out/second.log" 2>&1 || fail "the second start failed"
wait_for window || { echo "FAIL: no settings window"; exit 1; }
id=$(window)
sleep 1.5
import -window root "$out/settings.png"
read -r x y w h < <(geometry "$id")
echo "window $id at $x,$y ${w}x$h"
[ "$w" -eq 816 ] && [ "$h" -eq 680 ] || fail "the window is ${w}x$h, not 816x680"

# It cannot be made smaller than its minimum.
xdotool windowsize "$id" 500 400
sleep 1
read -r x y w h < <(geometry "$id")
[ "$w" -ge 790 ] && [ "$h" -ge 585 ] || fail "the window shrank to ${w}x$h"

# Moved, closed and opened again, it comes back where it was.
xdotool windowmove "$id" 120 60
sleep 1.2
read -r x y w h < <(geometry "$id")
echo "moved to $x,$y ${w}x$h"
xdotool windowactivate --sync "$id" 2>/dev/null
xdotool key ctrl+w
wait_for '[ -z "$(window)" ]' || fail "Ctrl+W did not close the window"
timeout 10 "$program" >>"$out/second.log" 2>&1 || fail "the third start failed"
wait_for window || fail "the window did not open again"
sleep 1
read -r x2 y2 w2 h2 < <(geometry "$(window)")
echo "reopened at $x2,$y2 ${w2}x$h2"
[ "$x2 $y2 $w2 $h2" = "$x $y $w $h" ] || fail "the window came back at $x2,$y2 ${w2}x$h2, not $x,$y ${w}x$h"

kill -0 "$kestrove" 2>/dev/null || fail "the program ended early"
echo "screenshot: $out/settings.png"
[ $failures -eq 0 ]
