#!/usr/bin/env bash
# Builds the Debian package from a built tree and checks it as a distribution would: the files a desktop
# needs are in it and nothing else, no path of the build or the sources is inside any file, the binary is
# stripped and has no run path, the menu entry, the description and the manual page pass their checkers,
# and the dependencies are declared. Also: an install to a staging folder installs each file once.
# Usage: check_package.sh BUILD_DIR SOURCE_DIR BUNDLE_ID VERSION BUILD_NUMBER RUNTIME_PACKAGES
set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
id=$3
version=$4
number=$5
runtime=$6 # separated by ","
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli groff readelf strings identify; do
    command -v "$tool" >/dev/null || {
        echo "SKIP: $tool is missing"
        exit 77
    }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The package.
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack failed"
    exit 1
fi
arch=$(dpkg --print-architecture)
deb="$work/out/kestrove_${version}-${number}_${arch}.deb"
[ -f "$deb" ] || {
    fail "no $(basename "$deb"): $(ls "$work/out")"
    exit 1
}
echo "package: $(basename "$deb"), $(du -h "$deb" | cut -f1)"

# Its fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kestrove ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version-$number" ] || fail "Version is $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
echo "Depends: $depends"
IFS=, read -r -a listed <<<"$runtime"
for p in libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libqt6network6 libqt6opengl6 libqt6qml6 \
    libqt6quick6 libxcb1 libpulse0 libwebp7 libglib2.0-0 libc6 "${listed[@]}"; do
    grep -qE "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends does not name $p"
done

# Its files: every one under /usr, owned by root, each listed once; nothing of the build's own bookkeeping.
dpkg-deb -c "$deb" >"$work/contents"
awk '{print $6}' "$work/contents" | sed 's#^\./#/#; s#/$##' | grep -v '^$' | sort >"$work/paths"
[ -z "$(uniq -d "$work/paths")" ] || fail "listed twice: $(uniq -d "$work/paths" | head -n3)"
grep -v '^/usr' "$work/paths" | grep -qv '^/$' && fail "outside /usr: $(grep -v '^/usr' "$work/paths" | grep -v '^/$' | head -n3)"
awk '$2 != "root/root"' "$work/contents" | grep -q . && fail "not owned by root: $(awk '$2 != "root/root"' "$work/contents" | head -n2)"
grep -E '/\.artwork-stamp|\.part$|CMake|\.a$|/include/' "$work/paths" && fail "build files in the package"
expected=(
    /usr/bin/kestrove
    "/usr/share/applications/$id.desktop"
    "/usr/share/metainfo/$id.metainfo.xml"
    "/usr/share/icons/hicolor/symbolic/apps/$id-symbolic.svg"
    /usr/share/man/man1/kestrove.1.gz
    /usr/share/doc/kestrove/changelog.Debian.gz
    /usr/share/kestrove/shared.json
    /usr/share/kestrove/brand.png
)
sizes=(16 22 24 32 48 64 128 256)
for s in "${sizes[@]}"; do expected+=("/usr/share/icons/hicolor/${s}x${s}/apps/$id.png"); done
for f in "${expected[@]}"; do grep -qxF "$f" "$work/paths" || fail "missing $f"; done
# Every resource the build painted, and only those.
(cd "$build/share/kestrove" && find . -type f ! -name '.artwork-stamp*' ! -name '*.part' | sed 's#^\.#/usr/share/kestrove#' | sort) >"$work/painted"
grep '^/usr/share/kestrove/' "$work/paths" | while read -r p; do [ -d "$build/share/kestrove/${p#/usr/share/kestrove/}" ] || echo "$p"; done | sort >"$work/packaged"
[ "$(diff "$work/painted" "$work/packaged")" = "" ] || fail "resources differ from the build's: $(diff "$work/painted" "$work/packaged" | head -n4 | tr '\n' ' ')"
[ -z "$(grep -E '^/usr/bin/' "$work/paths" | grep -vx /usr/bin/kestrove)" ] || fail "other programs in /usr/bin: $(grep -E '^/usr/bin/.' "$work/paths" | grep -vx /usr/bin/kestrove)"

# Inside the files.
root=$work/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/kestrove
for path in "$build" "$source"; do
    found=$(grep -rlaF -- "$path" "$root" 2>/dev/null | sed "s#^$root##")
    [ -z "$found" ] || fail "the path $path is inside $found"
    strings -a "$program" | grep -qF -- "$path" && fail "the program's strings hold $path"
done
readelf -S "$program" | grep -qE '\.debug_info|\.symtab' && fail "the program is not stripped"
readelf -d "$program" | grep -qE 'RPATH|RUNPATH' && fail "the program has a run path: $(readelf -d "$program" | grep -E 'RPATH|RUNPATH')"
[ "$(stat -c %a "$program")" = 755 ] || fail "the program's mode is $(stat -c %a "$program")"
odd=$(find "$root/usr/share" -type f ! -perm 644 | sed "s#^$root##" | head -n3)
[ -z "$odd" ] || fail "data files not 0644: $odd"
echo "program: $(du -h "$program" | cut -f1)"

# What a desktop reads.
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "the menu entry does not validate"
grep -qx "Icon=$id" "$root/usr/share/applications/$id.desktop" || fail "the menu entry names another icon"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    fail "the description does not validate: $(cat "$work/appstream.log")"
warnings=$(zcat "$root/usr/share/man/man1/kestrove.1.gz" | groff -man -ww -z 2>&1)
[ -z "$warnings" ] || fail "the manual page: $warnings"
for s in "${sizes[@]}"; do
    got=$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${s}x${s}/apps/$id.png" 2>/dev/null)
    [ "$got" = "${s}x${s}" ] || fail "the ${s}x${s} icon is $got"
done

# An install to a staging folder installs each file once.
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null || fail "cmake --install failed"
dup=$(sort "$build/install_manifest.txt" | uniq -d | head -n3)
[ -z "$dup" ] || fail "installed twice: $dup"

[ "$failures" -eq 0 ] && echo "package check: all passed"
exit $((failures > 0))
