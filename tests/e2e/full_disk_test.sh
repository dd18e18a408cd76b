#!/usr/bin/env bash
# Full disks, on small tmpfs mounts (root only). A build is all or
# nothing: whether the disk is full before the old tables are kept
# (rookies.bak, rookies.jnl) or while the new ones are written, SHELL.VOL
# is left byte for byte as it was, a short one at its old length. An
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
# Each table needs new blocks, and so do the backup and the journal, 386380
# bytes each. Case table: the disk's size | what fills it up | the message |
# the files left. On 300 KiB the backup does not fit, on 500 KiB the
# journal does not, on 1000 KiB the first table does but the last not.
sparse_case() {
  local size=$1 what=$2 message=$3 files=$4 name="full disk, sparse, $2"
  section root "$name" && small_disk size=$size || return
  dos_lines namesf.new Ann Bob
  dos_lines namesl.new Smith
  truncate -s $SHELL_SIZE SHELL.VOL
  cp --sparse=always SHELL.VOL "$work/shell.orig"
  run_keys 'BX'
  expect_rc 255 "$name"
  expect_out_has "$message" "$name"
  expect_err_has "No space left on device" "$name"
  cmp -s SHELL.VOL "$work/shell.orig" || fail "$name: SHELL.VOL changed"
  [ "$(listing | tr '\n' ' ')" = "$files" ] || fail "$name: files now: $(listing | tr '\n' ' ')"
  if [ -e rookies.bak ]; then
    [ "$(stat -c %s rookies.bak)" = 386380 ] && cmp -s -i 80:0 -n 386296 rookies.bak /dev/zero ||
      fail "$name: rookies.bak does not hold the tables"
  fi
}
kept=$'\nSHELL.VOL is left as it was.\n'
sparse_case 300k "the backup" $'\nCan\'t keep the name tables in rookies.bak'"$kept" \
  "SHELL.VOL namesf.new namesl.new "
sparse_case 500k "the journal" $'\nCan\'t write rookies.jnl, which makes the build all or nothing'"$kept" \
  "SHELL.VOL namesf.new namesl.new rookies.bak "
sparse_case 1000k "the last table" $'\nCan\'t write the name tables into SHELL.VOL\n' \
  "SHELL.VOL namesf.new namesl.new rookies.bak "
grep -qF "varniko: SHELL.VOL is put back as it was before this build" "$work/err" ||
  fail "full disk, sparse: the rollback is not told"

# --- a build on a short SHELL.VOL -------------------------------------------
# 300000 bytes: the first table (293020 to 470716) makes it grow by
# 170716 bytes, which fit in 560 KiB; the last table's 208600 more do not.
# The rollback cuts it back to its old length.
if section root "a build on a full disk, short SHELL.VOL" && small_disk size=560k; then
  dos_lines namesf.new Ann Cole
  dos_lines namesl.new Smith
  patterned_shell 300000
  cp SHELL.VOL "$work/shell.orig"
  run_keys 'BX'
  expect_rc 255 "full disk build"
  expect_out_has $'\nCan\'t write the name tables into SHELL.VOL\n' "full disk build"
  expect_err_has "SHELL.VOL: No space left on device" "full disk build"
  cmp -s SHELL.VOL "$work/shell.orig" ||
    fail "full disk build: SHELL.VOL ($(stat -c %s SHELL.VOL) bytes) is not as it was"
  [ "$(listing)" = "$(printf 'SHELL.VOL\nnamesf.new\nnamesl.new\nrookies.bak')" ] || fail "full disk build: files now: $(listing)"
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
