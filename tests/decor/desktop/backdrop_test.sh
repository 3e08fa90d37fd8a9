#!/usr/bin/env bash
# The backdrop on a real X server (Xvfb + openbox + xcompmgr): a desktop-type panel at the bottom under an
# xterm and the snow; right below a translucent desktop window; on an opaque one with Xfce's settings the
# desktop's own picture, put back at SIGTERM and, after kill -9, by the next start, on every workspace it shows
# and kept across workspace and display changes; an opaque one with no setting: no panel and one banner. Usage: backdrop_test.sh PROGRAM FAKE_DESKTOP ARTIFACTS
set -u
program=$1
fake=$2
artifacts=$3
source "$(dirname "$(readlink -f "$0")")/../../support/x_session.sh"
source "$(dirname "$(readlink -f "$0")")/decor_session.sh"
in_test_bus "$@"
need_tools Xvfb openbox xcompmgr xprop import xfconf-query xdotool xrandr
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:exitcode=66}
mkdir -p "$artifacts"
end_signal=KILL
temp_home
mkdir -p "$XDG_CONFIG_HOME/kestrove"
settings=$XDG_CONFIG_HOME/kestrove/settings.json
start_x
start_openbox_composited
sleep 0.5

stacking() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'; }
ours() { # our desktop-type windows
    for w in $(stacking); do
        xprop -id "$w" WM_CLASS _NET_WM_WINDOW_TYPE 2>/dev/null | tr '\n' ' ' | grep -q 'kestrove.*_NET_WM_WINDOW_TYPE_DESKTOP' && echo "$w"
    done
}
app=0
start() { # the wallpaper choice; other keys of the settings file (the records among them) stay
    if [ -s "$settings" ]; then
        sed -i -E "s/\"wallpaperChoice\": ?-?[0-9]+/\"wallpaperChoice\":$1/" "$settings"
    else
        echo "{\"wallpaperChoice\": $1, \"folderChoice\": -2}" >"$settings"
    fi
    "$program" >"$home/app.log" 2>&1 &
    app=$!
    pids+=($app)
    sleep 4
}
stop() {
    kill -TERM "$app"
    wait "$app" 2>/dev/null
}

# 1. No desktop window: one panel, lowest of all, under an xterm.
xterm -geometry 40x10+100+100 >/dev/null 2>&1 &
pids+=($!)
start 3
panel=$(ours | head -n1)
[ -n "$panel" ] || fail "no backdrop panel"
[ "$(stacking | awk '{print $1}')" = "$panel" ] || fail "the panel is not the lowest window"
import -window root "$artifacts/bare.png"
stop

# 2. A translucent desktop window: the panel right below it.
"$fake" argb >"$home/fake" &
fakepid=$!
pids+=($fakepid)
sleep 0.5
icons=$(head -n1 "$home/fake")
start 3
panel=$(ours | head -n1)
order=$(stacking | tr ' ' '\n' | grep -n -e "^$panel\$" -e "^$(printf '0x%x' "$icons")\$" | cut -d: -f1 | tr '\n' ' ')
set -- $order
{ [ $# -eq 2 ] && [ $(($2 - $1)) -eq 1 ]; } || fail "the panel is not right below the translucent desktop window ($order)"
stop
kill "$fakepid"

# 3. An opaque desktop window on Xfce: the desktop's own picture, put back at SIGTERM and after kill -9.
"$fake" opaque >"$home/fake" &
fakepid=$!
pids+=($fakepid)
sleep 0.5
output=$(xrandr --listmonitors 2>/dev/null | awk 'NR==2 {print $NF}')
base=/backdrop/screen0/monitor$output/workspace0
printf 'x' >"$home/beach.jpg"
xfconf-query -c xfce4-desktop -p "$base/last-image" -n -t string -s "$home/beach.jpg"
export XDG_CURRENT_DESKTOP=XFCE
start 3
case $(xfconf-query -c xfce4-desktop -p "$base/last-image") in
"$XDG_DATA_HOME"/kestrove/Wallpapers/winter-*.jpg) ;;
*) fail "the desktop's picture was not set: $(xfconf-query -c xfce4-desktop -p "$base/last-image")" ;;
esac
grep -q '"Decor.wallpaper.' "$settings" || fail "no record of the earlier picture"
[ -z "$(ours)" ] || fail "a panel over an opaque desktop window"
stop
[ "$(xfconf-query -c xfce4-desktop -p "$base/last-image")" = "$home/beach.jpg" ] || fail "SIGTERM did not put the picture back"
grep -q '"Decor.wallpaper.' "$settings" && fail "the record stayed after SIGTERM"
start 3
kill -9 "$app"
wait "$app" 2>/dev/null
grep -q '"Decor.wallpaper.' "$settings" || fail "no record after kill -9"
start -2
[ "$(xfconf-query -c xfce4-desktop -p "$base/last-image")" = "$home/beach.jpg" ] || fail "the next start did not put the picture back"
grep -q '"Decor.wallpaper.' "$settings" && fail "the record stayed after the next start"
ls "$XDG_DATA_HOME"/kestrove/Wallpapers/winter-*.jpg >/dev/null 2>&1 && fail "the placed picture stayed"
stop

# 3b. In xfdesktop's single-workspace mode (its default) every workspace shows workspace 0's picture: the
# scene goes there, whichever workspace is current.
xdotool set_desktop 2
wait_until '[ "$(xprop -root _NET_CURRENT_DESKTOP | sed "s/.*= //")" = 2 ]' "openbox never showed workspace 2"
start 3
wait_until 'scene_on "$base"' "the scene never went where xfdesktop shows it"
scene_on "/backdrop/screen0/monitor$output/workspace2" && fail "the scene went on a workspace not shown"
stop
[ "$(picture "$base")" = "$home/beach.jpg" ] || fail "SIGTERM did not put the picture back: $(picture "$base")"
xdotool set_desktop 0

# 3c. xfdesktop told to show a picture per workspace: the scene goes on every workspace whose picture can be
# put back, and stays there across workspace and display changes; SIGTERM gives each workspace its own back.
printf 'y' >"$home/hills.jpg"
ws1=/backdrop/screen0/monitor$output/workspace1
xfconf-query -c xfce4-desktop -p /backdrop/single-workspace-mode -n -t bool -s false
xfconf-query -c xfce4-desktop -p "$ws1/last-image" -n -t string -s "$home/hills.jpg"
start 3
wait_until 'scene_on "$base"' "the scene never became the desktop's picture"
scene=$(picture "$base")
wait_until '[ "$(picture "$ws1")" = "$scene" ]' "workspace 1 never showed the scene"
for w in 1 0; do
    xdotool set_desktop "$w"
    wait_until '[ "$(xprop -root _NET_CURRENT_DESKTOP | sed "s/.*= //")" = "$w" ]' "openbox never showed workspace $w"
done
xrandr --setmonitor kestrove-test 640/169x400/106+0+0 none >/dev/null 2>&1
xrandr --delmonitor kestrove-test >/dev/null 2>&1
# Nothing may give the user's pictures back while the scene is wanted: watched for 6 s.
for _ in $(seq 60); do
    if [ "$(picture "$base")" != "$scene" ] || [ "$(picture "$ws1")" != "$scene" ]; then
        fail "a workspace or display change put the user's picture back: $(picture "$base"), $(picture "$ws1")"
        break
    fi
    sleep 0.1
done
[ -f "$scene" ] || fail "the scene picture was deleted while shown"
stop
[ "$(picture "$base")" = "$home/beach.jpg" ] || fail "workspace 0 did not get its picture back: $(picture "$base")"
[ "$(picture "$ws1")" = "$home/hills.jpg" ] || fail "workspace 1 did not get its picture back: $(picture "$ws1")"
xfconf-query -c xfce4-desktop -p /backdrop/single-workspace-mode -r

# 4. An opaque desktop window and no setting to reach: no panel and the banner.
export XDG_CURRENT_DESKTOP=Unknown
start 3
[ -z "$(ours)" ] || fail "a panel over an opaque desktop window without a setting"
stop
kill "$fakepid"

[ "$failures" -eq 0 ] && echo "PASS"
exit $((failures > 0))
