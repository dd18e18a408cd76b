#!/usr/bin/env bash
# SHELL.VOL's journal at the edges: builds cut off with their tables torn
# inside a block, stale journals of either version, a SHELL.VOL with two
# names, a journal beside a SHELL.VOL reached by a link, a restore that
# waits for the lock while a journal appears, and the folder syncs and the
# space reservation that a build must not do without (the preloaded
# library of VARNIKO_INJECT fails the calls VARNIKO_FAIL names). Every
# moment is fixed: a byte offset, a call's number, a message waited for.
. "$(dirname "$0")/lib.sh"

: "${VARNIKO_INJECT:?set VARNIKO_INJECT to the fault-injection library}"

injected() { LD_PRELOAD=$VARNIKO_INJECT VARNIKO_FAIL=$FAIL "$@"; }

# A game folder with three first names, two last names and a SHELL.VOL of
# $1 bytes of 0xAB, which no record holds (kept as $work/shell.orig).
game_of() {
  new_game
  dos_lines namesf.new Ann Bob Cy
  dos_lines namesl.new Jones Smith
  patterned_shell "$1"
  cp SHELL.VOL "$work/shell.orig"
}

# The bytes a later build with seed 1 makes of SHELL.VOL as it is now,
# into $1 (built in a copy of the folder, which stays as it is).
built_by_seed_1() {
  rm -rf "$work/copy"
  cp -a . "$work/copy"
  (cd "$work/copy" && "$VARNIKO" --build --seed 1 > /dev/null 2>&1) ||
    fail "the build in a copy failed"
  cp "$work/copy/SHELL.VOL" "$1"
}

# A build with seed 1 cut off once its journal is written: every sync of
# SHELL.VOL fails, its rollback's too, so the journal stays in folder $1
# (the old tables are back in SHELL.VOL, not yet on the disk).
cut_off_build() {
  FAIL=fsync:SHELL.VOL injected "$VARNIKO" --build --seed 1 \
    < /dev/null > "$work/out" 2> "$work/err"
  echo $? > "$work/rc"
  expect_rc 255 "the build cut off"
  [ -e "$1/rookies.jnl" ] || fail "the build cut off: no journal in $1"
}

# SHELL.VOL ($2, default SHELL.VOL) with the bytes of $3 up to offset $1
# and those of $4 from it on: a write torn there.
torn_at() {
  local at=$1 file=$2 before=$3 after=$4
  { head -c "$at" "$before"; tail -c +$((at + 1)) "$after"; } > "$work/torn"
  cat "$work/torn" > "$file"   # in place: the file keeps its names
}


# --- a build's write torn inside a block ------------------------------------
# The build wrote new bytes up to a byte inside a 4 KiB block of a table,
# and the old ones stay after it (or the other way round: a disk may write
# a block's sectors in any order); the journal is whole. The next start
# (here --show, which must show the old table) puts SHELL.VOL back as it
# was. Case table: name | offset of the tear | which bytes come first.
tear_case() {
  local name=$1 at=$2 order=$3
  game_of $SHELL_SIZE
  cp SHELL.VOL "$work/before"
  built_by_seed_1 "$work/after"
  cut_off_build .
  if [ "$order" = new-old ]; then
    torn_at "$at" SHELL.VOL "$work/after" "$work/before"
  else
    torn_at "$at" SHELL.VOL "$work/before" "$work/after"
  fi
  cmp -s SHELL.VOL "$work/before" && fail "$name: the tear changed nothing"
  run_opts --show first
  expect_rc 0 "$name"
  expect_err_has "varniko: the name tables of SHELL.VOL are put back as they were before a build that did not finish, from rookies.jnl" "$name"
  cmp -s SHELL.VOL "$work/before" || fail "$name: SHELL.VOL is not as it was: $(cmp SHELL.VOL "$work/before")"
  [ -e rookies.jnl ] && fail "$name: the journal is left"
  [ -e rookies.jnl.bad ] && fail "$name: the journal was moved aside"
  # --show printed the tables as they were before the cut-off build.
  (cd "$work/copy" && cp "$work/before" SHELL.VOL && "$VARNIKO" --show first) > "$work/want_show" 2> /dev/null
  cmp -s "$work/out" "$work/want_show" || fail "$name: --show did not print the old table"
}
tear_case "first table, its first block" 293021 new-old
tear_case "first table, at a sector" $((294912 + 512)) new-old
tear_case "first table, a block's last byte" $((294912 + 4095)) new-old
tear_case "first table, mid block" $((4096 * 100 + 2048)) new-old
tear_case "the block both tables share" $((470742 + 10)) new-old
tear_case "last table, at a sector" $((4096 * 130 + 1536)) new-old
tear_case "last table, its last byte" 679341 new-old
tear_case "first table, old bytes first" $((4096 * 80 + 1024)) old-new
tear_case "last table, old bytes first" $((4096 * 150 + 3584)) old-new

# Every byte new, the journal still there: the build wrote all of it and
# was cut off before its end. The journal goes, the new tables stay.
game_of $SHELL_SIZE
built_by_seed_1 "$work/after"
cut_off_build .
cp "$work/after" SHELL.VOL
run_opts --show first
expect_rc 0 "all written"
expect_err_has "varniko: removed rookies.jnl, left by a run that had written all of its change: SHELL.VOL is as that run left it" "all written"
cmp -s SHELL.VOL "$work/after" || fail "all written: SHELL.VOL changed"
[ -e rookies.jnl ] && fail "all written: the journal is left"

# --- stale journals and SHELL.VOL's length ----------------------------------
# A journal of version 1 holds only the length before its change. Found
# beside a SHELL.VOL of another length, any start (--check here) moves it
# aside with one line and leaves SHELL.VOL's length and bytes; at its own
# length it is put back. Case table: name | the journal's SHELL.VOL's
# length | SHELL.VOL's now | what happens.
v1_case() {
  local name=$1 was=$2 now=$3 how=$4
  game_of "$was"
  journal_v1_of SHELL.VOL > rookies.jnl
  head -c "$now" /dev/zero | tr '\0' '\315' > SHELL.VOL
  cp SHELL.VOL "$work/now"
  run_opts --check
  expect_rc 0 "$name"
  if [ "$how" = aside ]; then
    expect_err_has "varniko: rookies.jnl was not made for SHELL.VOL as it is now (its length, $now bytes, is not the $was the journal was made for): moved aside as rookies.jnl.bad, and SHELL.VOL is left as it is" "$name"
    [ "$(grep -c . "$work/err")" = 1 ] || fail "$name: not one line: $(cat "$work/err")"
    cmp -s SHELL.VOL "$work/now" || fail "$name: SHELL.VOL changed ($(stat -c %s SHELL.VOL) bytes)"
    [ -s rookies.jnl.bad ] || fail "$name: no rookies.jnl.bad"
  else
    expect_err_has "put back as they were" "$name"
    same_range SHELL.VOL "$work/shell.orig" $FIRST_AT $((FIRST_N * FIRST_W)) &&
      same_range SHELL.VOL "$work/shell.orig" $LAST_AT $((LAST_N * LAST_W)) &&
      outside_tables_same "$work/now" || fail "$name: not put back"
  fi
  [ -e rookies.jnl ] && fail "$name: the journal is left"
}
v1_case "version 1, shorter than SHELL.VOL" 400000 800000 aside
v1_case "version 1, shorter than the build made it" 400000 $SHELL_SIZE aside
v1_case "version 1, longer than SHELL.VOL" $SHELL_SIZE 400000 aside
v1_case "version 1, at its length" $SHELL_SIZE $SHELL_SIZE put_back

# --restore cuts SHELL.VOL back to its length before the first build only
# while it is no longer than that build left it; bytes the game wrote past
# the tables since are kept, with the length, and the result says so.
# Case table: name | bytes written past the tables after the build.
restore_length_case() {
  local name=$1 past=$2
  game_of 400000
  run_opts --build --seed 1
  expect_rc 0 "$name: the build"
  [ "$past" -gt 0 ] && head -c "$past" /dev/zero | tr '\0' 'G' >> SHELL.VOL
  cp SHELL.VOL "$work/grown"
  run_opts --restore
  expect_rc 0 "$name"
  if [ "$past" -gt 0 ]; then
    [ "$(stat -c %s SHELL.VOL)" = $((SHELL_SIZE + past)) ] ||
      fail "$name: cut to $(stat -c %s SHELL.VOL) bytes"
    same_range SHELL.VOL "$work/grown" $SHELL_SIZE "$past" || fail "$name: the bytes past the tables changed"
    same_range SHELL.VOL "$work/shell.orig" 0 400000 || fail "$name: the first 400000 bytes are not restored"
    expect_out_has "keeps every byte past the tables" "$name"
  else
    cmp -s SHELL.VOL "$work/shell.orig" || fail "$name: not as before the first build"
    expect_out_has "It is cut back to 400000 bytes" "$name"
  fi
}
restore_length_case "--restore, nothing past the tables" 0
restore_length_case "--restore, bytes past the tables" 658

# --- one SHELL.VOL, one place for its undo ----------------------------------
# A SHELL.VOL with a second name (a hard link, from another game folder)
# is refused by every run that would change it, unchanged, with what to
# do; one that is a list's file is refused as that first. Case table:
# name | how SHELL.VOL gets its second name | the run | the message.
linked_case() {
  local name=$1 how=$2 run=$3 message=$4
  game_of $SHELL_SIZE
  run_opts --build --seed 2
  mkdir -p "$work/other"
  rm -f "$work/other/SHELL.VOL"
  eval "$how"
  cp SHELL.VOL "$work/before"
  case $run in
    B) run_keys 'B' ;;
    *) run_opts $run ;;
  esac
  expect_rc 255 "$name"
  expect_out_has "$message" "$name"
  cmp -s SHELL.VOL "$work/before" || fail "$name: SHELL.VOL changed"
  [ -e rookies.jnl ] && fail "$name: a journal is left"
}
two_names="Can't change SHELL.VOL: it has 2 names (hard links), so it may be the SHELL.VOL of another game folder too, whose undo would not know of this change
To go on, keep one SHELL.VOL and reach it from the other folders by a symbolic link (ln -s), or give each folder a copy of its own."
linked_case "hard link, B" 'ln SHELL.VOL "$work/other/SHELL.VOL"' B "$two_names"
linked_case "hard link, --build" 'ln SHELL.VOL "$work/other/SHELL.VOL"' --build "$two_names"
linked_case "hard link, --restore" 'ln SHELL.VOL "$work/other/SHELL.VOL"' --restore "$two_names"
linked_case "hard link to a list" 'rm SHELL.VOL; ln namesl.new SHELL.VOL' --build \
  "Can't open the BBPRO SHELL.VOL source file"
expect_err_has "the same file as a name list" "hard link to a list"
# A symbolic link is one file with one name: built as ever.
game_of $SHELL_SIZE
mkdir -p "$work/other"
mv SHELL.VOL "$work/other/SHELL.VOL"
ln -s "$work/other/SHELL.VOL" SHELL.VOL
run_opts --build --seed 2
expect_rc 0 "a symbolic link"

# A journal beside a SHELL.VOL with two names may be the other folder's:
# a start leaves both as they are and says so, and goes on.
game_of $SHELL_SIZE
run_opts --build --seed 2
cut_off_build .
ln SHELL.VOL "$work/other/SHELL.VOL.2"
cp SHELL.VOL "$work/before"
cp rookies.jnl "$work/jnl"
run_opts --check
expect_rc 0 "a journal beside a hard link"
expect_err_has "varniko: rookies.jnl is left as it is, and so is SHELL.VOL: SHELL.VOL has 2 names (hard links), and the journal may be another game folder's; keep one SHELL.VOL and reach it from the other folders by a symbolic link (ln -s), or give each folder a copy of its own" \
  "a journal beside a hard link"
cmp -s SHELL.VOL "$work/before" || fail "a journal beside a hard link: SHELL.VOL changed"
cmp -s rookies.jnl "$work/jnl" || fail "a journal beside a hard link: the journal changed"
rm -f "$work/other/SHELL.VOL.2"

# --- a journal in the folder a link leads to --------------------------------
# SHELL.VOL is a link into another folder, where a cut-off build left its
# journal and half-built tables. The next start of any run (--show, which
# takes no exclusive lock of its own) puts them back before it reads.
game_of $SHELL_SIZE
cp SHELL.VOL "$work/before"
built_by_seed_1 "$work/after"
mkdir -p "$work/store"
rm -f "$work/store/"*
mv SHELL.VOL "$work/store/SHELL.VOL"
ln -s "$work/store/SHELL.VOL" SHELL.VOL
cut_off_build "$work/store"
torn_at $((4096 * 120 + 512)) "$work/store/SHELL.VOL" "$work/after" "$work/before"
run_opts --show last
expect_rc 0 "a journal through a link"
expect_err_has "put back as they were before a build that did not finish, from $work/store/rookies.jnl" \
  "a journal through a link"
cmp -s SHELL.VOL "$work/before" || fail "a journal through a link: the half-built table stays"
[ -e "$work/store/rookies.jnl" ] && fail "a journal through a link: the journal is left"
rm -rf "$work/store"

# --- a restore that waits while a journal is left ---------------------------
# --restore finds no journal as it starts, then waits for the lock that
# another run holds; that run is cut off meanwhile, leaving its journal
# and torn tables. Once it has the lock, --restore puts the journal right
# first, then restores.
if native_only "a lock held by flock(1)"; then
  game_of $SHELL_SIZE
  built_by_seed_1 "$work/after"
  cut_off_build .   # the first build: rookies.bak holds the tables before
  mv rookies.jnl "$work/jnl"
  cp SHELL.VOL "$work/before"
  rm -f "$work/held" "$work/release"
  flock -x varniko.lck \
    sh -c "touch '$work/held'; while [ ! -e '$work/release' ]; do sleep 0.05; done" &
  holder=$!
  for i in $(seq 200); do [ -e "$work/held" ] && break; sleep 0.05; done
  "$VARNIKO" --restore < /dev/null > "$work/out" 2> "$work/err" &
  run=$!
  waited=
  for i in $(seq 400); do
    grep -q "waiting for it" "$work/err" && { waited=1; break; }
    kill -0 $run 2> /dev/null || break
    sleep 0.05
  done
  [ -n "$waited" ] || fail "--restore after a wait: did not wait: $(cat "$work/out" "$work/err")"
  mv "$work/jnl" rookies.jnl
  torn_at $((4096 * 90 + 100)) SHELL.VOL "$work/after" "$work/before"
  touch "$work/release"
  wait $holder
  wait $run
  echo $? > "$work/rc"
  expect_rc 0 "--restore after a wait"
  expect_err_has "put back as they were before a build that did not finish" "--restore after a wait"
  cmp -s SHELL.VOL "$work/shell.orig" || fail "--restore after a wait: not restored"
  [ -e rookies.jnl ] && fail "--restore after a wait: the journal is left"
fi

# --- what a build must not do without ---------------------------------------
# Its folder syncs (the journal's name on the disk before a table byte
# changes, its removal before the build is called done) and the space set
# aside for a SHELL.VOL that grows: each failing stops the build, with
# SHELL.VOL as it was and no journal. Case table: name | SHELL.VOL's
# length | a first build (rookies.bak made) | the call failed | the
# message.
must_case() {
  local name=$1 size=$2 first=$3 calls=$4 message=$5
  game_of "$size"
  [ "$first" = later ] && { run_opts --build --seed 2; expect_rc 0 "$name: the first build"; }
  cp SHELL.VOL "$work/before"
  FAIL=${calls//@/$PWD} injected "$VARNIKO" --build --seed 1 < /dev/null > "$work/out" 2> "$work/err"
  echo $? > "$work/rc"
  expect_rc 255 "$name"
  expect_out_has "$message" "$name"
  cmp -s SHELL.VOL "$work/before" || fail "$name: SHELL.VOL changed ($(stat -c %s SHELL.VOL) bytes)"
  [ -e rookies.jnl ] && fail "$name: a journal is left"
}
synced=$'\nCan\'t build the name tables: this folder can\'t be synced, and a build forces its journal to the disk\n'
finished=$'\nCan\'t finish the build: rookies.jnl can\'t be removed\n'
written=$'\nCan\'t write the name tables into SHELL.VOL\n'
must_case "the journal's folder sync" $SHELL_SIZE later "dirsync:@#1" "$synced"
must_case "the folder sync after the journal goes" $SHELL_SIZE later "dirsync:@#2" "$finished"
must_case "the first build's folder sync" $SHELL_SIZE first "dirsync:@#1" "$synced"
# Where the system reserves space (fallocate), a reservation that fails
# stops the build; elsewhere (a portable build) only the free space is
# compared, which no injected call can shrink.
game_of 400000
rm -f "$work/counts"
LD_PRELOAD=$VARNIKO_INJECT VARNIKO_COUNT='fallocate:SHELL.VOL' VARNIKO_COUNT_FILE="$work/counts" \
  "$VARNIKO" --build --seed 1 < /dev/null > /dev/null 2>&1
if awk '$NF > 0 { found = 1 } END { exit !found }' "$work/counts" 2>/dev/null; then
  must_case "no room for a short SHELL.VOL" 400000 later "fallocate:SHELL.VOL:ENOSPC" "$written"
  expect_err_has "No space left on device" "no room for a short SHELL.VOL"
  must_case "no room for the first build of a short one" 300000 first "fallocate:SHELL.VOL#1:ENOSPC" "$written"
else
  echo "LEFT OUT: a reservation that fails (this build reserves no space: it compares the free space)"
fi

finish
