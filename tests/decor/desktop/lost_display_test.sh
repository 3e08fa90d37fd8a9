#!/usr/bin/env bash
# The X server going away under the running program: before the process ends, the folder icons it set (GIO
# metadata) and the desktop picture it set (Xfce's, through xfconf on the bus) are put back; neither needs the
# X server. Each case on an X server of its own. Usage: lost_display_test.sh PROGRAM FAKE_DESKTOP
set -u
program=$1
fake=$2
source "$(dirname "$(readlink -f "$0")")/../../support/x_session.sh"
source "$(dirname "$(readlink -f "$0")")/decor_session.sh"
in_test_bus "$@"
need_tools Xvfb openbox xcompmgr xprop xwininfo gio xfconf-query xrandr
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:exitcode=66}
end_signal=KILL
temp_home
mkdir -p "$XDG_CONFIG_HOME/kestrove" "$home/Desktop"
settings=$XDG_CONFIG_HOME/kestrove/settings.json

icon() { gio info -a metadata::custom-icon "$1" 2>/dev/null | sed -n 's/.*metadata::custom-icon: //p'; }
themed() {
    local f
    for f in "${folders[@]}"; do [ -n "$(icon "$f")" ] || return 1; done
}
# The program is up: its snow overlay covers the screen (made once its renderer is; libGL may crash on its
# own when the X server goes in the middle of that).
snowing() { xwininfo -root -tree | grep -q '("kestrove" "Kestrove")  1280x800+0+0'; }
# Kills the X server and waits (60 s at most: the folder restore has 45 s) for the program to end.
lose_display() {
    kill -9 "$server"
    local _
    for _ in $(seq 600); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$app" 2>/dev/null; then
        fail "the program outlived its X server by 60 s"
    else
        wait "$app"
        echo "X server gone: status $?"
    fi
}

# 1. Folder icons in GIO's metadata.
folders=("$home/Desktop/Photos" "$home/Desktop/Music" "$home/Desktop/Work")
mkdir -p "${folders[@]}"
echo '{"folderChoice": 0, "wallpaperChoice": -2}' >"$settings"
start_x
start_openbox_composited
XDG_CURRENT_DESKTOP=Unknown "$program" --hidden >"$home/folders.log" 2>&1 &
app=$!
pids+=($app)
wait_until themed "the folders were never themed"
wait_until snowing "the program's snow never appeared"
lose_display
for f in "${folders[@]}"; do
    [ -z "$(icon "$f")" ] || fail "$f keeps the icon after the X server went: $(icon "$f")"
done
grep -q '"Decor.folder.' "$settings" && fail "ownership records stayed after the X server went"

# 2. Xfce's desktop picture.
start_x
start_openbox_composited
"$fake" opaque >"$home/fake" &
pids+=($!)
wait_until '[ -s "$home/fake" ]' "the fake desktop window never appeared"
output=$(xrandr --listmonitors 2>/dev/null | awk 'NR==2 {print $NF}')
base=/backdrop/screen0/monitor$output/workspace0
printf 'x' >"$home/beach.jpg"
xfconf-query -c xfce4-desktop -p "$base/last-image" -n -t string -s "$home/beach.jpg"
echo '{"folderChoice": -2, "wallpaperChoice": 3}' >"$settings"
XDG_CURRENT_DESKTOP=XFCE "$program" --hidden >"$home/picture.log" 2>&1 &
app=$!
pids+=($app)
wait_until 'scene_on "$base"' "the scene never became the desktop's picture"
wait_until snowing "the program's snow never appeared"
lose_display
[ "$(picture "$base")" = "$home/beach.jpg" ] || fail "the desktop's picture stayed the scene's after the X server went"
grep -q '"Decor.wallpaper.' "$settings" && fail "the picture's record stayed after the X server went"

[ "$failures" -eq 0 ] && echo "PASS"
exit $((failures > 0))
