#!/usr/bin/env bash
# The program's command line without a desktop: --help, --version, bad arguments and a missing X display
# each answer at once with their exit status, and the man page lists every option --help names.
# Usage: command_line_test.sh PROGRAM MAN_PAGE VERSION BUILD
set -u
program=$(readlink -f "$1")
manpage=$2
version=$3
build=$4
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run NAME [ENV...] -- ARGS...: runs the program with a clean environment (no bus, no display unless given)
# and leaves its exit status in $status, its output in $work/NAME.out and $work/NAME.err.
run() {
    local name=$1
    shift
    local env=()
    while [ "$1" != "--" ]; do
        env+=("$1")
        shift
    done
    shift
    (cd "$work" && timeout 20 env -i HOME="$work" PATH="$PATH" "${env[@]}" "$program" "$@" \
        >"$work/$name.out" 2>"$work/$name.err")
    status=$?
}
expect() { # NAME STATUS WANTED
    [ "$status" -eq "$2" ] || fail "$1: exit status $status, wanted $2 ($(head -c 300 "$work/$1.err"))"
}
has() { # NAME FILE TEXT
    grep -qF -- "$3" "$work/$1.$2" || fail "$1: no \"$3\" in its std$2: $(head -c 300 "$work/$1.$2")"
}
lines() { # NAME FILE COUNT: at most COUNT lines
    local n
    n=$(wc -l <"$work/$1.$2")
    [ "$n" -le "$3" ] || fail "$1: $n lines on std$2, wanted at most $3"
}

run help -- --help
expect help 0
has help out "Usage: kestrove"
has help out "--hidden"
has help out "--version"
has help out "filmRemote"
lines help out 24
run help-short -- -h
expect help-short 0
has help-short out "Usage: kestrove"

run version -- --version
expect version 0
has version out "Kestrove $version (build $build)"
lines version out 1

for bad in --bogus -x extra --hidden=yes; do
    run "bad$bad" -- "$bad"
    expect "bad$bad" 2
    has "bad$bad" err "$bad"
    has "bad$bad" err "kestrove --help"
    lines "bad$bad" err 2
done

run no-display -- --hidden
expect no-display 1
has no-display err "DISPLAY"
lines no-display err 1

run wayland WAYLAND_DISPLAY=wayland-0 XDG_SESSION_TYPE=wayland -- --hidden
expect wayland 1
has wayland err "Wayland"
has wayland err "Xwayland"
lines wayland err 1

run gone DISPLAY=:987 -- --hidden
expect gone 1
has gone err ":987"
lines gone err 1

# Every option the help names is in the man page.
for option in $(grep -oE -- '(^| )--?[a-z][a-z-]*' "$work/help.out" | tr -d ' ' | sort -u); do
    grep -qF -- "$(printf '%s' "$option" | sed 's/-/\\-/g')" "$manpage" || fail "the man page does not name $option"
done

[ "$failures" -eq 0 ] && echo "command line: all passed"
exit $((failures > 0))
