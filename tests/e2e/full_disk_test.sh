#!/usr/bin/env bash
# A full disk, on small tmpfs mounts (root only). A build whose first
# table fits but whose last does not stops before writing the last one,
# leaving SHELL.VOL no longer than the first table made it; an addition
# that runs out of room leaves the list as it was and no working files.
# Every check here needs root: the script runs as its root sections.
export VARNIKO_ONLY=${VARNIKO_ONLY:-root}
. "$(dirname "$0")/lib.sh"

trap 'cd /; umount "$work/small" 2>/dev/null; chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
# Mounts a fresh tmpfs of size $1 on $work/small and enters it.
small_disk() {
  cd /
  umount "$work/small" 2>/dev/null
  mkdir -p "$work/small"
  mount -t tmpfs -o "size=$1" tmpfs "$work/small" || skip "cannot mount a tmpfs" || return 1
  cd "$work/small"
}

# --- a build on a short SHELL.VOL -------------------------------------------
# 300000 bytes: the first table (293020 to 470716) makes it grow by
# 170716 bytes, which fit in 560 KiB; the last table's 208600 more do not.
if section root "a build on a full disk" && small_disk 560k; then
  dos_lines namesf.new Ann Cole
  dos_lines namesl.new Smith
  patterned_shell 300000
  cp SHELL.VOL "$work/shell.orig"
  run_keys 'BX'
  expect_rc 255 "full disk build"
  expect_out_has $'\nCan\'t write the name tables into SHELL.VOL\n' "full disk build"
  expect_err_has "SHELL.VOL: No space left on device" "full disk build"
  end_f=$((FIRST_AT + FIRST_N * FIRST_W))
  [ "$(stat -c %s SHELL.VOL)" = $end_f ] ||
    fail "full disk build: SHELL.VOL is $(stat -c %s SHELL.VOL) bytes, wanted $end_f (the first table's end)"
  same_range SHELL.VOL "$work/shell.orig" 0 $FIRST_AT || fail "full disk build: bytes before the first table changed"
  [ "$(record SHELL.VOL $FIRST_AT $FIRST_W 0)" = Ann......... ] &&
    [ "$(record SHELL.VOL $FIRST_AT $FIRST_W $((FIRST_N - 1)))" = Cole........ ] ||
    fail "full disk build: first table not written"
  [ "$(ls)" = "$(printf 'SHELL.VOL\nnamesf.new\nnamesl.new')" ] || fail "full disk build: files now: $(ls)"
fi

# --- an addition that runs out of room ---------------------------------------
# A list of about 170 KB on 256 KiB: its new copy cannot be written whole.
if section root "an addition on a full disk" && small_disk 256k; then
  seq -f 'N%08g' 15000 | sed 's/$/\r/' > namesf.new
  cp namesf.new "$work/list.orig"
  run_keys 'Fzzz\n\nX'
  expect_rc 255 "full disk addition"
  expect_out_has $'\nCan\'t write namesf.new; it is left as it was\n' "full disk addition"
  expect_err_has "namesf.new: No space left on device" "full disk addition"
  cmp -s namesf.new "$work/list.orig" || fail "full disk addition: list changed"
  [ "$(ls)" = namesf.new ] || fail "full disk addition: left behind: $(ls)"
fi

finish
