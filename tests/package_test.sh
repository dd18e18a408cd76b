#!/usr/bin/env bash
# The Debian package from a Release build: its name, contents and fields;
# the program unpacked from it builds both tables from the unpacked lists;
# lintian finds no error.
# Usage: package_test.sh SOURCE_DIR BUILD_DIR (BUILD_DIR is its own build)
set -euo pipefail
src=$(cd "$1" && pwd)
build=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/varniko-pkg.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# --- the package --------------------------------------------------------------
log=$scratch/log
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVARNIKO_TESTS=OFF > "$log" 2>&1 || fail "configure: $(tail -20 "$log")"
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" > "$log" 2>&1 ||
  fail "build: $(tail -20 "$log")"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB > "$log" 2>&1) || fail "cpack: $(tail -20 "$log")"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in the build's cache"
arch=$(dpkg --print-architecture)
deb=$build/varniko_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(cd "$build" && ls -- *.deb 2>/dev/null)"

# --- contents -----------------------------------------------------------------
dpkg-deb -c "$deb" > "$scratch/listing"
expected='./usr/
./usr/games/
./usr/games/varniko
./usr/share/
./usr/share/doc/
./usr/share/doc/varniko/
./usr/share/doc/varniko/README.md
./usr/share/doc/varniko/changelog.gz
./usr/share/doc/varniko/copyright
./usr/share/man/
./usr/share/man/man6/
./usr/share/man/man6/varniko.6.gz
./usr/share/varniko/
./usr/share/varniko/NAMESF.NEW
./usr/share/varniko/NAMESL.NEW'
actual=$(awk '{print $6}' "$scratch/listing" | sort)
[ "$actual" = "$expected" ] ||
  fail "package contents differ: $(diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' | tr '\n' ' ')"
awk '$2 != "root/root"' "$scratch/listing" | grep . &&
  fail "files not owned by root"
awk '$6 == "./usr/games/varniko" && $1 != "-rwxr-xr-x"' "$scratch/listing" | grep . &&
  fail "program mode"
awk '$1 ~ /^-/ && $6 != "./usr/games/varniko" && $1 != "-rw-r--r--"' "$scratch/listing" | grep . &&
  fail "data file modes"
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' "$scratch/listing" | grep . && fail "directory modes"

# --- control fields -----------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = varniko ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), project $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
field Depends | grep -q 'libc6 (>=' || fail "Depends lacks libc6: $(field Depends)"
field Description | sed -n 2p | grep -q . || fail "no extended description"
dpkg-deb -I "$deb" md5sums >/dev/null 2>&1 || fail "no md5sums"

# --- unpacked files -----------------------------------------------------------
root=$scratch/root
dpkg-deb -x "$deb" "$root"
for list in NAMESF.NEW NAMESL.NEW; do
  cmp -s "$src/data/$list" "$root/usr/share/varniko/$list" ||
    fail "$list differs from data/$list"
done
zcat "$root/usr/share/man/man6/varniko.6.gz" | cmp -s - "$src/varniko.6" ||
  fail "manual page differs from varniko.6"
# gzip -n: no file name, no time stamp.
[ "$(od -An -tx1 -j3 -N5 "$root/usr/share/man/man6/varniko.6.gz" | tr -d ' ')" = 0000000000 ] ||
  fail "manual page gzip holds a name or a time stamp"
grep -q '^License: MIT' "$root/usr/share/doc/varniko/copyright" || fail "copyright lacks MIT"
grep -q '1990 U.S. Census' "$root/usr/share/doc/varniko/copyright" ||
  fail "copyright lacks the census lists"
zcat "$root/usr/share/doc/varniko/changelog.gz" | head -1 | grep -qF "varniko ($version)" ||
  fail "changelog does not start with $version"
file -b "$root/usr/games/varniko" | grep -q ', stripped' || fail "program not stripped"

# --- the unpacked program builds both tables -----------------------------------
game=$scratch/game
mkdir "$game"
cp "$root/usr/share/varniko/NAMESF.NEW" "$root/usr/share/varniko/NAMESL.NEW" "$game/"
head -c 679342 /dev/zero > "$game/SHELL.VOL"
rc=0
(cd "$game" && printf 'BX' | "$root/usr/games/varniko" > "$scratch/out" 2> "$scratch/err") || rc=$?
[ "$rc" = 0 ] || fail "build exited $rc: $(head -3 "$scratch/err")"

# bytes OFFSET COUNT: that range of SHELL.VOL, zero bytes dropped.
bytes() {
  dd if="$game/SHELL.VOL" iflag=skip_bytes,count_bytes skip="$1" count="$2" \
    status=none | tr -d '\0'
}
# table NAME LIST OFFSET COUNT WIDTH
table() {
  local name=$1 list=$2 at=$3 n=$4 w=$5
  [ -n "$(bytes "$at" $((n * w)))" ] || fail "$name table is all zero bytes"
  local first
  first=$(bytes "$at" "$w")
  tr -d '\r' < "$game/$list" | cut -b "1-$w" | grep -qxF -- "$first" ||
    fail "first $name record '$first' is not a name of $list"
}
table first-name NAMESF.NEW 293020 14808 12
table last-name NAMESL.NEW 470742 14900 14

# --- lintian --------------------------------------------------------------------
lintian --tag-display-limit 0 "$deb" > "$scratch/lintian" 2>&1 || true
echo "lintian:"
grep -v '^running with root privileges' "$scratch/lintian" || echo "  no tags"
grep -q '^E: ' "$scratch/lintian" && fail "lintian reports errors"

echo "all checks passed"
