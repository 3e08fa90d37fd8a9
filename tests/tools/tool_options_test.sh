#!/usr/bin/env bash
# The development tools' command lines: --help and --version answer, a bad option or value is named in a
# one-line error with exit status 2, and no tool leaves a child process behind, whichever way it ends (the
# preview's private Xvfb included, also when the preview is killed).
# Usage: tool_options_test.sh PREVIEW SOUNDS UI_REVIEW ARTWORK
set -u
preview=$(readlink -f "$1")
sounds=$(readlink -f "$2")
review=$(readlink -f "$3")
artwork=$(readlink -f "$4")
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The processes left in session SID.
left_in() { ps -o pid=,args= -s "$1" 2>/dev/null; }

# run NAME PROGRAM ARGS...: runs PROGRAM in a session of its own, without a display, from an empty folder;
# its status in $status, its output in $work/NAME.out and .err. Fails when any process of its session is
# still there once it has ended.
run() {
    local name=$1
    shift
    mkdir -p "$work/cwd-$name"
    (cd "$work/cwd-$name" && timeout 120 env -u DISPLAY -u WAYLAND_DISPLAY setsid bash -c \
        'echo $$ >"$0"; exec "$@"' "$work/$name.sid" "$@" >"$work/$name.out" 2>"$work/$name.err")
    status=$?
    local sid
    sid=$(cat "$work/$name.sid" 2>/dev/null)
    if [ -n "$sid" ] && [ -n "$(left_in "$sid")" ]; then
        fail "$name: left behind: $(left_in "$sid" | tr '\n' ';')"
        pkill -KILL -s "$sid" 2>/dev/null
    fi
}
expect() { # NAME STATUS
    [ "$status" -eq "$2" ] || fail "$1: exit status $status, wanted $2 ($(head -c 300 "$work/$1.err"))"
}
says() { # NAME STREAM TEXT
    grep -qF -- "$3" "$work/$1.$2" || fail "$1: no \"$3\" in its std$2: $(head -c 300 "$work/$1.$2")"
}
one_line() { # NAME
    [ "$(wc -l <"$work/$1.err")" -le 1 ] || fail "$1: more than one line of error: $(head -c 400 "$work/$1.err")"
}
nothing_made() { # NAME: the tool wrote nothing into its working folder
    [ -z "$(ls -A "$work/cwd-$1")" ] || fail "$1: made $(ls -A "$work/cwd-$1" | tr '\n' ' ')in its working folder"
}

for tool in preview sounds review artwork; do
    program=${!tool}
    run "$tool-help" "$program" --help
    expect "$tool-help" 0
    says "$tool-help" out "Usage:"
    nothing_made "$tool-help"
    run "$tool-version" "$program" --version
    expect "$tool-version" 0
    nothing_made "$tool-version"
    run "$tool-bogus" "$program" --bogus
    expect "$tool-bogus" 2
    says "$tool-bogus" err "--bogus"
    one_line "$tool-bogus"
    nothing_made "$tool-bogus"
done

# Values that are not what an option takes: named, status 2, nothing written.
bad_values=(
    "preview --seconds abc"
    "preview --seconds -5"
    "preview --size foo"
    "preview --size 10x10"
    "preview --fps 0"
    "preview --every abc"
    "preview --midnight soon"
    "preview --backdrop x"
    "preview --action yeti"
    "review --scale abc"
    "review --scale 0"
)
for case in "${bad_values[@]}"; do
    read -r tool option value <<<"$case"
    name="$tool${option}-$value"
    run "$name" "${!tool}" "$option" "$value" --out "$work/out-$name"
    expect "$name" 2
    says "$name" err "$option"
    says "$name" err "$value"
    one_line "$name"
    [ -e "$work/out-$name" ] && fail "$name: made its output folder"
done
run sounds-two "$sounds" a b
expect sounds-two 2
nothing_made sounds-two
run review-no-out "$review" --all
expect review-no-out 2
one_line review-no-out

# Killed while it renders, the preview takes its Xvfb with it.
mkdir -p "$work/cwd-killed"
(cd "$work/cwd-killed" && exec env -u DISPLAY -u WAYLAND_DISPLAY setsid bash -c 'echo $$ >"$0"; exec "$@"' \
    "$work/killed.sid" "$preview" --seconds 3600 --every 3600 --out "$work/out-killed" >/dev/null 2>&1) &
runner=$!
for _ in $(seq 600); do
    sid=$(cat "$work/killed.sid" 2>/dev/null)
    [ -n "$sid" ] && pgrep -s "$sid" -x Xvfb >/dev/null && break
    sleep 0.1
done
if [ -z "${sid:-}" ] || ! pgrep -s "$sid" -x Xvfb >/dev/null; then
    fail "killed: the preview's Xvfb never showed"
else
    kill -TERM "$(pgrep -s "$sid" -f kestrove-preview | head -n1)"
    wait "$runner" 2>/dev/null
    for _ in $(seq 300); do [ -z "$(left_in "$sid")" ] && break; sleep 0.1; done
    if [ -n "$(left_in "$sid")" ]; then
        fail "killed: 30 s after the preview ended its session still holds: $(left_in "$sid" | tr '\n' ';')"
        pkill -KILL -s "$sid" 2>/dev/null
    fi
fi

[ "$failures" -eq 0 ] && echo "tool options: all passed"
exit $((failures > 0))
