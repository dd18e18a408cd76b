#!/usr/bin/env bash
# scripts/demo.sh, as a newcomer runs it, in a copy of the source tree (so
# that its build-demo/ and scratch/ are made afresh and nothing is left
# behind): it installs into scratch/prefix and starts the installed
# program in scratch/game, so that --make-lists makes the lists from the
# installed data and --help names the installed startup folder; it prints
# the man -l command of the installed page, which renders; a second run
# keeps the game folder as the first left it.
# Usage: demo_test.sh SOURCE_DIR
set -u
src=$(cd "${1:?source tree}" && pwd)
copy=$(mktemp -d "${TMPDIR:-/tmp}/varniko-demo.XXXXXX")
trap 'rm -rf "$copy"' EXIT
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

(cd "$src" && tar -cf - --exclude='./build*' --exclude=./scratch --exclude=./.git .) |
  (cd "$copy" && tar -xf -) || { echo "FAIL: copying the source tree" >&2; exit 1; }
prefix=$copy/scratch/prefix game=$copy/scratch/game
export VARNIKO_JOBS=${VARNIKO_JOBS:-2}

"$copy/scripts/demo.sh" --make-lists < /dev/null > "$copy/out" 2> "$copy/err"
rc=$?
[ $rc = 0 ] || fail "demo.sh --make-lists: status $rc: $(tail -3 "$copy/err")"
grep -qxF "the manual:   man -l $prefix/share/man/man6/varniko.6.gz" "$copy/out" ||
  fail "demo.sh prints no man -l command of the installed page: $(cat "$copy/out")"
grep -q "^Made NAMESF.NEW (3839 first names" "$copy/out" ||
  fail "--make-lists under demo.sh: $(cat "$copy/out" "$copy/err")"
cmp -s "$game/NAMESF.OLD" "$src/data/NAMESF.NEW" ||
  fail "the game folder did not start with the startup list"
[ -x "$prefix/games/varniko" ] || fail "no program in $prefix/games"
page=$(LC_ALL=C MANWIDTH=80 man -l "$prefix/share/man/man6/varniko.6.gz" 2> "$copy/err")
grep -q "varniko" <<< "$page" && [ ! -s "$copy/err" ] ||
  fail "man -l of the installed page: $(head -3 "$copy/err")"

"$copy/scripts/demo.sh" --help < /dev/null > "$copy/out" 2> "$copy/err" ||
  fail "demo.sh --help: $(tail -3 "$copy/err")"
grep -qxF "Startup lists to copy into the game's folder: $prefix/share/varniko" "$copy/out" ||
  fail "--help under demo.sh does not name the installed startup folder: $(tail -3 "$copy/out")"
[ -e "$game/NAMESF.OLD" ] || fail "the second run did not keep the game folder"

[ $status = 0 ] && echo "all checks passed"
exit $status
