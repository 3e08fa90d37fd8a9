#!/usr/bin/env bash
# The tray popover on a real X server: Xvfb + openbox + xcompmgr + trayer at the bottom right and a private
# session bus, all started here and ended here by process id. Usage: popover_test.sh PROGRAM OUTPUT_DIR
set -u
program=$1
out=$2
source "$(dirname "$(readlink -f "$0")")/../../support/x_session.sh"
in_test_bus "$@"
need_tools Xvfb openbox xcompmgr trayer xdotool xwininfo import xterm
mkdir -p "$out"
temp_home

start_x
start_openbox_composited
trayer --edge bottom --align right --widthtype request --height 22 --SetDockType true --SetPartialStrut true \
    --transparent false --tint 0x303840 >/dev/null 2>&1 &
pids+=($!)
sleep 1

"$program" --hidden >"$out/kestrove.log" 2>&1 &
kestrove=$!
pids+=($kestrove)

# The popover: the override-redirect window of exactly 296 × 292; its geometry "x y width height".
popover() {
    xwininfo -root -tree | sed -n 's/.* 296x292+\(-\?[0-9]*\)+\(-\?[0-9]*\) .*/\1 \2/p' | head -n1
}
popover_shown() {
    local id
    id=$(xwininfo -root -tree | grep ' 296x292+' | awk '{print $1}' | head -n1)
    [ -n "$id" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable'
}
# The tray icon: trayer's panel holds only ours; its centre, and the panel's top.
icon_centre() {
    local tray x y w h
    tray=$(xdotool search --onlyvisible --name '^panel$' 2>/dev/null | head -n1)
    [ -n "$tray" ] || return 1
    x=$(xwininfo -id "$tray" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$tray" | sed -n 's/.*Absolute upper-left Y: *//p')
    w=$(xwininfo -id "$tray" | sed -n 's/.*Width: *//p')
    h=$(xwininfo -id "$tray" | sed -n 's/.*Height: *//p')
    [ "$w" -ge 16 ] || return 1
    echo "$((x + w / 2)) $((y + h / 2)) $y"
}
wait_for() {
    for _ in $(seq "${2:-150}"); do eval "$1" >/dev/null && return 0; sleep 0.1; done
    return 1
}
wait_for icon_centre 300 || { echo "FAIL: no tray icon"; exit 1; }
read -r ix iy traytop < <(icon_centre)
sleep 2
echo "tray icon at $ix,$iy (tray top $traytop)"

xdotool mousemove "$ix" "$iy" click 1
wait_for popover_shown || fail "a click on the icon showed no popover"
sleep 1
read -r px py < <(popover)
echo "popover at $px,$py"
import -window root "$out/popover.png"
if [ -n "${px:-}" ]; then
    [ "$px" -ge 0 ] && [ "$py" -ge 0 ] && [ $((px + 296)) -le 1280 ] && [ $((py + 292)) -le 800 ] ||
        fail "the popover is not wholly on screen ($px,$py)"
    [ $((py + 292)) -le "$traytop" ] && [ $((py + 292)) -ge $((traytop - 2)) ] ||
        fail "the popover does not stand on the tray (bottom $((py + 292)), tray top $traytop)"
    [ "$ix" -ge "$px" ] && [ "$ix" -lt $((px + 296)) ] || fail "the popover is not over the icon"
fi

# A click elsewhere closes it.
xdotool mousemove 200 200 click 1
wait_for '! popover_shown' || fail "a click elsewhere left the popover open"

# A click on the icon while it is open closes it for good.
xdotool mousemove "$ix" "$iy" click 1
wait_for popover_shown || fail "the second click on the icon showed no popover"
sleep 1
xdotool mousemove "$ix" "$iy" click 1
wait_for '! popover_shown' || fail "a click on the icon left the popover open"
sleep 1
popover_shown && fail "the popover opened again after the click on the icon that closed it"

# Escape closes it.
xdotool mousemove "$ix" "$iy" click 1
wait_for popover_shown || fail "the third click on the icon showed no popover"
sleep 1
xdotool key Escape
wait_for '! popover_shown' || fail "Escape left the popover open"

# The keyboard: the popover takes the focus from the window that had it, Tab walks its controls (the second
# stop is the run button) and Return presses, Escape gives the focus back; Ctrl+, opens the settings.
xterm -geometry 60x10+40+40 -T focus-probe >/dev/null 2>&1 &
pids+=($!)
term=""
wait_for 'term=$(xdotool search --onlyvisible --name "^focus-probe$" | head -n1); [ -n "$term" ]' 300 ||
    fail "no xterm"
focused() { printf '0x%x' "$(xdotool getwindowfocus 2>/dev/null || echo 0)"; }
if [ -n "$term" ]; then
    term=$(printf '0x%x' "$term")
    xdotool windowactivate --sync "$term" >/dev/null 2>&1
    wait_for '[ "$(focused)" = "$term" ]' || fail "the xterm never had the focus"
    xdotool mousemove "$ix" "$iy" click 1
    wait_for popover_shown || fail "the fourth click on the icon showed no popover"
    id=$(xwininfo -root -tree | grep ' 296x292+' | awk '{print $1}' | head -n1)
    wait_for '[ "$(focused)" = "$id" ]' || fail "the popover did not take the keyboard focus ($(focused))"
    xdotool key Tab Tab Return
    wait_for 'grep -q "\"running\": *false" "$XDG_CONFIG_HOME/kestrove/settings.json"' ||
        fail "Tab, Tab, Return in the popover did not pause"
    import -window root "$out/popover-paused.png"
    xdotool key Escape
    wait_for '! popover_shown' || fail "Escape left the popover open"
    wait_for '[ "$(focused)" = "$term" ]' || fail "the focus did not go back to the xterm ($(focused))"
    xdotool mousemove "$ix" "$iy" click 1
    wait_for popover_shown || fail "the fifth click on the icon showed no popover"
    wait_for '[ "$(focused)" = "$id" ]' || fail "the popover did not take the keyboard focus again"
    xdotool key ctrl+comma
    wait_for '! popover_shown' || fail "Ctrl+, left the popover open"
    wait_for '[ "$(focused)" != "$term" ] && [ "$(xdotool getwindowname "$(xdotool getwindowfocus)")" = Kestrove ]' ||
        fail "Ctrl+, in the popover did not bring up the settings window"
fi

kill -0 "$kestrove" 2>/dev/null || fail "the program ended early"
echo "screenshot: $out/popover.png"
[ $failures -eq 0 ]
