#!/usr/bin/env bash
# Full disks, on small tmpfs mounts (root only). A build rebuilds each
# table whole or leaves it untouched: on a sparse SHELL.VOL the first
# table fits and the last is left as it was; a short SHELL.VOL that grows
# with the first table is left no longer than that table made it. An
# addition that runs out of room or of inodes leaves the list as it was
# and no working files.
# Every check here needs root: the script runs as its root sections.
export VARNIKO_ONLY=${VARNIKO_ONLY:-root}
. "$(dirname "$0")/lib.sh"

trap 'cd /; umount "$work/small" 2>/dev/null; chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
# Mounts a fresh tmpfs with the options $1 (size=...) on $work/small and
# enters it.
small_disk() {
  cd /
  umount "$work/small" 2>/dev/null
  mkdir -p "$work/small"
  mount -t tmpfs -o "$1" tmpfs "$work/small" || skip "cannot mount a tmpfs" || return 1
  cd "$work/small"
}

# --- a build on a sparse SHELL.VOL ------------------------------------------
# Each table needs new blocks: the first fits in 300 KiB, the last does
# not, and it is left wholly as it was, not written in part.
if section root "a build on a full disk, sparse SHELL.VOL" && small_disk size=300k; then
  dos_lines namesf.new Ann Bob
  dos_lines namesl.new Smith
  truncate -s $SHELL_SIZE SHELL.VOL
  run_keys 'BX'
  expect_rc 255 "full disk, sparse"
  expect_out_has $'\nCan\'t write the name tables into SHELL.VOL\n' "full disk, sparse"
  expect_err_has "SHELL.VOL: No space left on device" "full disk, sparse"
  same_range SHELL.VOL /dev/zero $FIRST_AT $((FIRST_N * FIRST_W)) &&
    fail "full disk, sparse: first table not written"
  cmp -s -i $LAST_AT:0 -n $((LAST_N * LAST_W)) SHELL.VOL /dev/zero ||
    fail "full disk, sparse: last table written in part"
fi

# --- a build on a short SHELL.VOL -------------------------------------------
# 300000 bytes: the first table (293020 to 470716) makes it grow by
# 170716 bytes, which fit in 560 KiB; the last table's 208600 more do not.
if section root "a build on a full disk, short SHELL.VOL" && small_disk size=560k; then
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
  [ "$(listing)" = "$(printf 'SHELL.VOL\nnamesf.new\nnamesl.new')" ] || fail "full disk build: files now: $(listing)"
fi

# --- an addition that runs out of room ---------------------------------------
# A list of about 170 KB on 256 KiB: its new copy cannot be written whole.
if section root "an addition on a full disk" && small_disk size=256k; then
  seq -f 'N%08g' 15000 | sed 's/$/\r/' > namesf.new
  cp namesf.new "$work/list.orig"
  run_keys 'Fzzz\n\nX'
  expect_rc 255 "full disk addition"
  expect_out_has $'\nCan\'t write namesf.new; it is left as it was\n' "full disk addition"
  expect_err_has "working.tmp: No space left on device" "full disk addition"
  cmp -s namesf.new "$work/list.orig" || fail "full disk addition: list changed"
  [ "$(listing)" = namesf.new ] || fail "full disk addition: left behind: $(listing)"
fi

# --- additions on a tiny filesystem ------------------------------------------
# 64 KiB and four inodes (one for the lock file): first no inode for the
# new list, then room to create it but not to write it.
if section root "additions on a tiny filesystem" && small_disk size=64k,nr_inodes=4; then
  # No inode left for the new list: it cannot be created.
  dos_lines NAMESF.NEW Adams Cole
  : > filler
  cp NAMESF.NEW "$work/list"
  run_keys 'Fbaker\n\nX'
  expect_rc 255 "no room for a new list"
  expect_out_has $'\nSystem Error generating results file\n' "no room message"
  expect_err_has "working.tmp: No space left on device" "no room reason"
  cmp -s NAMESF.NEW "$work/list" || fail "list not put back after a failed create"
  [ -e working.new ] && fail "working.new left after a failed create"
  rm filler NAMESF.NEW

  # Room to create it but not to write it: a full disk midway.
  seq 3000 | sed 's/^/Name/; s/$/\r/' > NAMESF.NEW
  cp NAMESF.NEW "$work/list"
  head -c $((64 * 1024 - $(stat -c %s NAMESF.NEW) - 8192)) /dev/zero > filler
  run_keys 'Fbaker\n\nX'
  expect_rc 255 "full disk midway"
  expect_err_has "working.tmp: No space left on device" "full disk midway reason"
  cmp -s NAMESF.NEW "$work/list" || fail "list not put back after a full disk"
  [ "$(listing)" = "$(printf 'NAMESF.NEW\nfiller')" ] || fail "left behind on a full disk: $(listing)"
fi

finish
