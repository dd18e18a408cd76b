#!/usr/bin/env bash
# The Windows program under Wine writes the same SHELL.VOL bytes, and the
# same console output, as the native program for the same clock: once with
# the clock frozen by faketime (which reaches a program under Wine), once on
# the real clock, matched against the native program at each second the
# Windows run may have seen. VARNIKO runs the Windows program, VARNIKO_NATIVE
# is the native one; $1 is the source tree, for the startup lists.
. "$(dirname "$0")/../e2e/lib.sh"
src=${1:?source tree}
if [ -z "${VARNIKO_NATIVE:-}" ] || [ ! -x "$VARNIKO_NATIVE" ]; then
  echo "SKIP: no native program to compare with (-DVARNIKO_NATIVE_PROGRAM)"
  exit 77
fi

# A build (B, X) in a fresh game folder $work/$1 holding the startup lists
# and a patterned SHELL.VOL, by program $2 under the command of the rest.
build_in() {
  local dir=$work/$1 program=$2
  shift 2
  rm -rf "$dir"
  mkdir "$dir"
  cp "$src/data/NAMESF.NEW" "$src/data/NAMESL.NEW" "$dir/"
  (cd "$dir" && patterned_shell 700000 &&
   printf 'BX' | "$@" "$program" > "$dir.out" 2> "$dir.err"; echo $? > "$dir.rc")
}

clock() { faketime -f "$(date -u -d "@$1" '+%Y-%m-%d %H:%M:%S')" "${@:2}"; }

# --- frozen clocks: byte for byte the same, and the clock matters ----------
for when in '2026-01-01 00:00:00' '2031-07-15 12:34:56'; do
  build_in native "$VARNIKO_NATIVE" faketime -f "$when"
  build_in windows "$VARNIKO" faketime -f "$when"
  [ "$(cat "$work/native.rc") $(cat "$work/windows.rc")" = "0 0" ] ||
    fail "$when: exit status native $(cat "$work/native.rc"), windows $(cat "$work/windows.rc")"
  cmp -s "$work/native/SHELL.VOL" "$work/windows/SHELL.VOL" ||
    fail "$when: SHELL.VOL differs: $(cmp "$work/native/SHELL.VOL" "$work/windows/SHELL.VOL")"
  cmp -s "$work/native.out" "$work/windows.out" ||
    fail "$when: console output differs: $(cmp "$work/native.out" "$work/windows.out")"
  # Only the first build's line, that the old tables are kept.
  for err in "$work/native.err" "$work/windows.err"; do
    [ "$(cat "$err")" = "varniko: the name tables as they were before this first build are kept in rookies.bak; to put them back: varniko --restore" ] ||
      fail "$when: standard error: $(cat "$err")"
  done
  cmp -s "$work/native/NAMESF.NEW" "$src/data/NAMESF.NEW" || fail "$when: NAMESF.NEW changed"
  cp "$work/windows/SHELL.VOL" "$work/tables-${when%% *}"
done
cmp -s "$work/tables-2026-01-01" "$work/tables-2031-07-15" &&
  fail "two clocks gave the same tables: the clock does not reach the build"

# --- the real clock: one of the seconds around the run gave these tables ---
before=$(date +%s)
build_in windows "$VARNIKO" env
after=$(date +%s)
[ "$(cat "$work/windows.rc")" = 0 ] || fail "real clock: exit status $(cat "$work/windows.rc")"
matched=
for ((s = before; s <= after; s++)); do
  build_in native "$VARNIKO_NATIVE" clock "$s"
  cmp -s "$work/native/SHELL.VOL" "$work/windows/SHELL.VOL" && matched=$s
done
[ -n "$matched" ] ||
  fail "real clock: no second from $before to $after gives the Windows run's tables"

finish
