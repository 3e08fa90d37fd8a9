#!/usr/bin/env bash
# How the program ends, on a real X server: the X server going away under it, SIGTERM, SIGHUP, a remote
# command answered only once its setting is in the file, a FIFO where the settings file should be. Each case
# starts its own Xvfb + openbox + xcompmgr on a private session bus; everything is ended by process id.
# Usage: lifecycle_test.sh PROGRAM BUNDLE_ID
set -u
program=$1
bundle=$2
source "$(dirname "$(readlink -f "$0")")/../../support/x_session.sh"
in_test_bus "$@"
need_tools Xvfb openbox xcompmgr xprop xev xdotool xwininfo dbus-send
# A sanitizer build reports into the log and ends with a status of its own. Leaks are not looked for: Mesa's
# GL driver leaves two small blocks behind at every exit (the gl tests show them too).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:exitcode=66}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
end_signal=KILL
temp_home
settings=$XDG_CONFIG_HOME/kestrove/settings.json
object=/$(echo "$bundle" | tr . / | tr - _)

server=0
session() {
    start_x
    start_openbox_composited
}

kestrove=0
log=""
start() {
    wait_until 60 "the last program's name to leave the bus" name_free "$bundle" || fail "the bus name stayed taken"
    log=$home/$1.log
    "$program" --hidden >"$log" 2>&1 &
    kestrove=$!
    pids+=($kestrove)
}

# Waits up to $1 seconds for the program to end; rc is its status, or "running".
rc=running
gone() { ! kill -0 "$kestrove" 2>/dev/null; }
ended() {
    if wait_until "$1" "the program to end" gone; then
        wait "$kestrove"
        rc=$?
    else
        rc=running
    fi
}

clean_log() {
    if grep -qE "AddressSanitizer|LeakSanitizer|runtime error:" "$log"; then
        fail "$1: a sanitizer report"
        sed -n '1,40p' "$log"
    fi
}

# Waits until the program's bus object offers the method $1: it has started.
served() { wait_until 60 "the program to serve $1 on the bus" served_on_bus "$bundle" "$1"; }

# 1. The X server goes away under the running program: it ends, by no signal.
session
start lost
served show || fail "the program did not start"
kill -0 "$kestrove" 2>/dev/null || fail "the program ended before the X server went"
kill -9 "$server"
ended 60
echo "X server gone: status $rc"
[ "$rc" != running ] || fail "the program outlived its X server by 60 s"
[ "$rc" = running ] || [ "$rc" -lt 128 ] || fail "the X server going ended the program by signal $((rc - 128))"
[ "$rc" != 66 ] || fail "the sanitizer reported when the X server went"
clean_log "X server gone"

# 2. SIGTERM, with the X server going right after: still no signal, no report.
session
start term
served show || fail "the program did not start"
kill -TERM "$kestrove"
sleep 0.05 # the stop under way when the X server goes
kill -9 "$server"
ended 60
echo "SIGTERM, then the X server gone: status $rc"
[ "$rc" != running ] && [ "$rc" -lt 64 ] || fail "SIGTERM then the X server going ended with $rc"
clean_log "SIGTERM then X server gone"

# 3. SIGHUP asks for the orderly stop, as SIGTERM does.
session
mkdir -p "$(dirname "$settings")"
printf '{"filmRemote": true}' >"$settings"
start hup
served film || fail "the program's bus object did not appear"
kill -HUP "$kestrove"
ended 60
echo "SIGHUP: status $rc"
[ "$rc" = 0 ] || fail "SIGHUP ended the program with $rc, not by the orderly stop"
clean_log "SIGHUP"

# 4. A remote command is answered once its setting is in the file: a kill right after the answer loses nothing.
start remote
served film || fail "the program's bus object did not appear"
answer=$(dbus-send --session --print-reply --dest="$bundle" "$object" "$bundle.film" string:"snowfall:0.2" 2>&1)
kill -9 "$kestrove"
ended 60 # gone, so the next start does not meet it on the bus
[ "$rc" != running ] || fail "the killed program was still there after 60 s"
echo "remote command: $answer" | head -n1
grep -q '"amount": *0.2\b' "$settings" || fail "the answered command's setting is not in the file: $(cat "$settings")"
start remote2
served film || fail "the program's bus object did not appear"
answer=$(dbus-send --session --print-reply --dest="$bundle" "$object" "$bundle.film" int32:5 2>&1)
echo "$answer" | grep -q "org.freedesktop.DBus.Error.InvalidArgs" || fail "a number as the command was not refused: $answer"
kill -TERM "$kestrove"
ended 60
[ "$rc" = 0 ] || fail "SIGTERM ended the program with $rc"

# 5. A FIFO where the settings file should be neither stops the start nor SIGTERM.
rm -f "$settings"
mkfifo "$settings"
start fifo
served show || fail "the program did not start with a FIFO as its settings file"
kill -TERM "$kestrove"
ended 60
echo "FIFO as the settings file: status $rc"
[ "$rc" = 0 ] || fail "with a FIFO as the settings file, SIGTERM ended the program with $rc"
[ -p "$settings" ] && fail "the FIFO is still in the settings file's place"
ls "$settings".damaged-* >/dev/null 2>&1 || fail "the FIFO was not kept aside as damaged"

[ $failures -eq 0 ]
