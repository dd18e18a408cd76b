#!/usr/bin/env bash
# The undo: the first build keeps the tables in rookies.bak, --restore puts
# them back and nothing else, a build is all or nothing (a file size
# limit, a journal left by a build that did not finish), --show prints the
# tables as they are. The sections that need root (another user) run with
# VARNIKO_ONLY=root.
. "$(dirname "$0")/lib.sh"

FIRST_BUILD="varniko: the name tables as they were before this first build are kept in rookies.bak; to put them back: varniko --restore"
BACK="The name tables of rookies.bak are back in SHELL.VOL."
if [ -n "${VARNIKO_WINE:-}" ]; then EOL=$'\r\n'; else EOL=$'\n'; fi

# A game folder with lists and a patterned SHELL.VOL of $1 bytes, kept as
# $work/shell.orig.
game_of() {
  new_game
  dos_lines namesf.new Ann Bob Cy
  dos_lines namesl.new Smith Jones
  patterned_shell "$1"
  cp SHELL.VOL "$work/shell.orig"
}


# Writes the bytes of printf format $2 at offset $1 of SHELL.VOL.
poke() { printf "$2" | dd of=SHELL.VOL bs=1 seek="$1" conv=notrunc 2>/dev/null; }

# Whether the tables of SHELL.VOL are those of $1.
tables_of() {
  same_range SHELL.VOL "$1" $FIRST_AT $((FIRST_N * FIRST_W)) &&
    same_range SHELL.VOL "$1" $LAST_AT $((LAST_N * LAST_W))
}

# --- a folder where the tables cannot be kept -----------------------------
# The build refuses before any byte of SHELL.VOL changes; the user may
# write SHELL.VOL and read the lists, but not the folder. With the lock
# file there, the refusal is the folder's; without it, the lock's.
# $1 names the case, the rest is the command to run the program under.
unwritable_case() {
  local who=$1
  shift
  local lock
  for lock in there missing; do
    game_of $SHELL_SIZE
    [ $lock = there ] && : > varniko.lck
    chmod 666 SHELL.VOL
    chmod 555 .
    run_keys_with 'BX' "$@"
    chmod 755 .
    expect_rc 255 "$who, lock file $lock"
    if [ $lock = there ]; then
      expect_out_has $'\nCan\'t build the name tables: this folder can\'t be written, and a build keeps the old tables in it\nSHELL.VOL is left as it was.\n' "$who"
      expect_err_has "rookies.tmp: Permission denied" "$who"
    else
      expect_out_has $'\nCan\'t build the name tables: the folder '"$(shown_folder .)"$' can\'t be locked\n' "$who, no lock file"
    fi
    cmp -s SHELL.VOL "$work/shell.orig" || fail "$who, lock file $lock: SHELL.VOL changed"
    ls rookies.* > /dev/null 2>&1 && fail "$who, lock file $lock: files made: $(ls)"
  done
}
if section root "a folder that cannot be written, as another user" &&
   { command -v setpriv > /dev/null || skip "another user: no setpriv"; }; then
  chmod 755 "$work"
  unwritable_case "another user" setpriv --reuid=65534 --regid=65534 --clear-groups
fi
if section nonroot "a folder that cannot be written"; then
  unwritable_case "a folder not writable" env
fi
section any || finish

# --- the first build keeps the tables, later ones leave them ------------
# After several builds, with the league (bytes outside the tables)
# changed between them, --restore gives back the tables of before the
# first build, byte for byte, and changes no other byte; it can be run
# again, and a restore can follow any later build.
game_of 700000
for round in 1 2 3; do
  dos_lines namesf.new "Round$round" Bob
  run_keys 'BX'
  expect_rc 0 "build $round"
  if [ $round = 1 ]; then
    [ "$(cat "$work/err")" = "$FIRST_BUILD" ] || fail "first build: standard error: $(cat "$work/err")"
    cp rookies.bak "$work/backup"
  else
    [ -s "$work/err" ] && fail "build $round: standard error: $(cat "$work/err")"
    cmp -s rookies.bak "$work/backup" || fail "build $round changed rookies.bak"
  fi
  tables_of "$work/shell.orig" && fail "build $round: tables not rebuilt"
  poke $((100 * round)) "L$round"              # the league, before the tables,
  poke $((FIRST_AT + FIRST_N * FIRST_W + round)) 'g'  # between them
  poke $((690000 + round)) 'T'                 # and after them
done
cp SHELL.VOL "$work/league"
for again in once twice; do
  run_opts --restore
  expect_rc 0 "restore $again"
  [ "$(cat "$work/out")" = "$BACK" ] || fail "restore $again: $(cat "$work/out")"
  tables_of "$work/shell.orig" || fail "restore $again: the tables are not those of before the first build"
  outside_tables_same "$work/league" || fail "restore $again: bytes outside the tables changed"
  cmp -s rookies.bak "$work/backup" || fail "restore $again changed rookies.bak"
done
run_keys 'BX'
[ -s "$work/err" ] && fail "build after a restore: standard error: $(cat "$work/err")"
run_opts --restore
tables_of "$work/shell.orig" || fail "restore after a build after a restore"

# Found in capitals, as copied from DOS: used, and no second one is made.
mv rookies.bak ROOKIES.BAK
run_keys 'BX'
[ -s "$work/err" ] && fail "build beside ROOKIES.BAK: standard error: $(cat "$work/err")"
[ -e rookies.bak ] && fail "a build beside ROOKIES.BAK made rookies.bak"
run_opts --restore
expect_rc 0 "restore from ROOKIES.BAK"
expect_out_has "The name tables of ROOKIES.BAK are back" "restore from ROOKIES.BAK"
tables_of "$work/shell.orig" || fail "restore from ROOKIES.BAK"

# --- a short SHELL.VOL: extended by the build, cut back by the restore ---
for size in 1000 300000 470730; do
  game_of $size
  run_keys 'BX'
  expect_rc 0 "build on $size bytes"
  [ "$(stat -c %s SHELL.VOL)" = $SHELL_SIZE ] || fail "$size bytes: not extended"
  run_opts --restore
  expect_rc 0 "restore on $size bytes"
  expect_out_has "It is cut back to $size bytes, its length before the first build." "$size bytes"
  cmp -s SHELL.VOL "$work/shell.orig" || fail "$size bytes: not as before the first build: $(cmp SHELL.VOL "$work/shell.orig")"
done

# --- backups that cannot be used ------------------------------------------
# Case table: name | how rookies.bak is spoiled | what the message says it
# is. The restore refuses and leaves SHELL.VOL as it is; a build refuses
# a backup whose header or length is wrong.
game_of $SHELL_SIZE
run_keys 'BX'
cp rookies.bak "$work/backup"
cp SHELL.VOL "$work/built"
bad_backup() {
  local name=$1 spoil=$2 why=$3
  rm -rf rookies.bak
  cp "$work/backup" rookies.bak
  eval "$spoil"
  run_opts --restore
  expect_rc 255 "$name"
  if [ -n "$why" ]; then
    expect_out_has "Can't restore: rookies.bak is $why; SHELL.VOL is left as it was" "$name"
  fi
  cmp -s SHELL.VOL "$work/built" || fail "$name: SHELL.VOL changed"
}
bad_backup "missing" 'rm rookies.bak' ""
expect_out_has "Can't restore: there is no rookies.bak in this folder" "missing"
bad_backup "empty" ': > rookies.bak' "empty"
bad_backup "cut" 'truncate -s 200000 rookies.bak' "cut short"
bad_backup "cut in its header" 'truncate -s 50 rookies.bak' "cut short"
bad_backup "damaged" 'printf x | dd of=rookies.bak bs=1 seek=1000 conv=notrunc 2>/dev/null' "damaged (checksum)"
bad_backup "damaged header" 'printf x | dd of=rookies.bak bs=1 seek=40 conv=notrunc 2>/dev/null' "damaged (checksum)"
bad_backup "another file" 'printf "hello\r\n" > rookies.bak' "not a VARNIKO backup"
# No regular file: said what it is, never followed nor waited on.
bad_backup "a folder" 'rm rookies.bak; mkdir rookies.bak' "a folder, not a backup"
if native_only "a FIFO and a link as rookies.bak"; then
  bad_backup "a FIFO" 'rm rookies.bak; mkfifo rookies.bak' "a FIFO, not a backup"
  bad_backup "a dangling link" 'rm rookies.bak; ln -s gone rookies.bak' "a symbolic link, not a backup"
  bad_backup "a link to a backup" 'mv rookies.bak "$work/elsewhere"; ln -s "$work/elsewhere" rookies.bak' \
    "a symbolic link, not a backup"
fi
# Case table: how rookies.bak is spoiled | what the message says it is.
spoiled=(': > rookies.bak|empty, so the tables it kept'
         'truncate -s 200000 rookies.bak|cut short, so the tables it kept'
         'rm rookies.bak; mkdir rookies.bak|a folder, not a backup')
native_only "a FIFO as rookies.bak beside a build" &&
  spoiled+=('rm rookies.bak; mkfifo rookies.bak|a FIFO, not a backup')
for case in "${spoiled[@]}"; do
  spoil=${case%%|*}
  rm -rf rookies.bak
  cp "$work/backup" rookies.bak
  eval "$spoil"
  run_keys_with 'BX' timeout 10
  expect_rc 255 "build beside a spoiled backup ($spoil)"
  expect_out_has "Can't build the name tables: rookies.bak is ${case#*|}" "build beside a spoiled backup ($spoil)"
  expect_out_has "Move it away to build all the same" "build beside a spoiled backup ($spoil)"
  cmp -s SHELL.VOL "$work/built" || fail "build beside a spoiled backup ($spoil): SHELL.VOL changed"
done
rm -rf rookies.bak

# --- the last list missing: the first table stays ------------------------
game_of $SHELL_SIZE
rm namesl.new
run_keys 'BX'
expect_rc 255 "no NAMESL.NEW"
expect_out_has $'\nCan\'t open NAMESL.NEW source file\n' "no NAMESL.NEW"
expect_err_has "varniko: the first-name table is rebuilt; the last-name table is left as it was" "no NAMESL.NEW"
same_range SHELL.VOL "$work/shell.orig" $FIRST_AT $((FIRST_N * FIRST_W)) && fail "no NAMESL.NEW: first table not rebuilt"
same_range SHELL.VOL "$work/shell.orig" $LAST_AT $((LAST_N * LAST_W)) || fail "no NAMESL.NEW: last table changed"
[ -e rookies.jnl ] && fail "no NAMESL.NEW: journal left"
cp SHELL.VOL "$work/half"
run_keys 'X'
[ -s "$work/err" ] && fail "start after no NAMESL.NEW: $(cat "$work/err")"
cmp -s SHELL.VOL "$work/half" || fail "the next start undid the first table"

# --- a journal found at a start -------------------------------------------
# A build that did not finish left its journal: the next start (the menu,
# --show, --restore) puts the tables and the length back, says so, and the
# menu's output is as ever. A journal that fails its check was cut while
# it was written, before any table changed: it only goes. One of version 1
# (as these are) is put back only at the length it was made for: after a
# build that grew SHELL.VOL it is moved aside, and SHELL.VOL keeps its
# length and bytes (--restore then puts the first tables back all the
# same).
journal_case() {
  local name=$1 size=$2 journal=$3 start=$4 how=${5:-put_back}
  game_of "$size"
  run_keys 'BX'
  journal_v1_of "$work/shell.orig" > "$journal"
  [ "$how" = removed ] && truncate -s 1000 "$journal"
  cp SHELL.VOL "$work/built"
  case $start in
    menu) run_keys 'X'; out_is "$MENU"X$'\n' || fail "$name: the menu's output changed" ;;
    *) run_opts $start ;;
  esac
  expect_rc 0 "$name ($start)"
  case $how in
    removed)
      expect_err_has "varniko: removed $journal, which is cut short: its build stopped before it changed SHELL.VOL" "$name"
      cmp -s SHELL.VOL "$work/built" || fail "$name: SHELL.VOL changed" ;;
    aside)
      expect_err_has "varniko: $journal was not made for SHELL.VOL as it is now (its length, $SHELL_SIZE bytes, is not the $size the journal was made for): moved aside as rookies.jnl.bad, and SHELL.VOL is left as it is" "$name ($start)"
      [ "$start" = menu ] && ! cmp -s SHELL.VOL "$work/built" && fail "$name: SHELL.VOL changed"
      [ "$start" = --restore ] && ! cmp -s SHELL.VOL "$work/shell.orig" && fail "$name: not restored" ;;
    *)
      expect_err_has "varniko: the name tables of SHELL.VOL are put back as they were before a build that did not finish, from $journal" "$name ($start)"
      cmp -s SHELL.VOL "$work/shell.orig" ||
        fail "$name ($start): SHELL.VOL is not as it was: $(cmp SHELL.VOL "$work/shell.orig")" ;;
  esac
  [ -e "$journal" ] && fail "$name ($start): journal left"
}
journal_case whole $SHELL_SIZE rookies.jnl menu put_back
journal_case short 300000 rookies.jnl menu aside
journal_case capitals $SHELL_SIZE ROOKIES.JNL menu put_back
journal_case cut $SHELL_SIZE rookies.jnl menu removed
journal_case "before --restore" 300000 rookies.jnl --restore aside
journal_case "whole, before --restore" $SHELL_SIZE rookies.jnl --restore put_back
expect_out_has "$BACK" "--restore after a journal"
# --show prints the old table, 0xAB bytes without a zero: records whole.
journal_case "before --show" $SHELL_SIZE rookies.jnl "--show first"
[ "$(head -1 "$work/out" | od -An -v -tx1 | tr -d ' \n')" = "$(printf 'ab%.0s' $(seq 12))$(printf %s "$EOL" | od -An -tx1 | tr -d ' \n')" ] ||
  fail "--show after the journal: not the old table: $(head -c 40 "$work/out" | od -c | head -2)"

# A journal that is no regular file stops every run (but --help and
# --version) with a message that says what it is, without waiting on it
# or following it; moved away, it lets the run go on. Case table: what
# stands in its place | what the message calls it.
not_a_journal() {
  local make=$1 what=$2 start
  for start in menu --show --build; do
    game_of $SHELL_SIZE
    eval "$make"
    if [ $start = menu ]; then
      run_keys_with 'X' timeout 10
    else
      timeout 10 "$VARNIKO" $start $([ $start = --show ] && echo first) \
        < /dev/null > "$work/out" 2> "$work/err"
      echo $? > "$work/rc"
    fi
    expect_rc 255 "rookies.jnl $what ($start)"
    expect_out_has "rookies.jnl is $what, not a journal VARNIKO wrote; move it away, and VARNIKO can go on" "rookies.jnl $what ($start)"
    cmp -s SHELL.VOL "$work/shell.orig" || fail "rookies.jnl $what ($start): SHELL.VOL changed"
    [ -e rookies.jnl ] || [ -L rookies.jnl ] || fail "rookies.jnl $what ($start): removed"
    ls ./*.bad > /dev/null 2>&1 && fail "rookies.jnl $what ($start): set aside"
  done
  mv rookies.jnl "$work/aside"
  rm -rf "$work/aside"
  run_keys 'X'
  expect_rc 0 "rookies.jnl $what, moved away"
}
not_a_journal 'mkdir rookies.jnl' "a folder"
if native_only "a FIFO and a link as rookies.jnl"; then
  not_a_journal 'mkfifo rookies.jnl' "a FIFO"
  not_a_journal 'ln -s gone rookies.jnl' "a symbolic link"
  not_a_journal 'journal_v1_of "$work/shell.orig" > "$work/jnl"; ln -s "$work/jnl" rookies.jnl' "a symbolic link"
fi

# --- runs that wait for the lock -------------------------------------------
# A run that changes SHELL.VOL holds it alone: --restore waits for a
# holder of the game folder's shared lock; through a link, a build waits
# for one of the folder that really holds SHELL.VOL, and --show for a
# build's there. Case table: name | the folder whose lock is held | flock's
# mode | the run. The run must not end while the lock is held: it says
# that it waits (after 3 s), and ends well once the lock is let go.
waits_case() {
  local name=$1 held=$2 mode=$3 i waited=
  shift 3
  rm -f "$work/held" "$work/release"
  flock "$mode" "$held/varniko.lck" \
    sh -c "touch '$work/held'; while [ ! -e '$work/release' ]; do sleep 0.05; done" &
  local holder=$!
  for i in $(seq 200); do [ -e "$work/held" ] && break; sleep 0.05; done
  "$@" < /dev/null > "$work/out" 2> "$work/err" &
  local run=$!
  for i in $(seq 200); do
    grep -qi "waiting for it" "$work/out" "$work/err" && { waited=1; break; }
    kill -0 $run 2> /dev/null || break
    sleep 0.05
  done
  [ -n "$waited" ] || fail "$name: did not wait for the lock: $(cat "$work/out" "$work/err")"
  local changed=
  cmp -s SHELL.VOL "$work/before" || changed=1
  touch "$work/release"
  wait $holder
  wait $run
  echo $? > "$work/rc"
  [ -z "$changed" ] || fail "$name: SHELL.VOL changed while the lock was held"
  expect_rc 0 "$name"
}
if native_only "locks held by flock(1)"; then
  game_of $SHELL_SIZE
  run_keys 'BX'
  cp SHELL.VOL "$work/before"
  waits_case "--restore beside a shared lock" . -s "$VARNIKO" --restore
  tables_of "$work/shell.orig" || fail "--restore beside a shared lock: not restored"
  # SHELL.VOL of this game folder, by a link, in another.
  mkdir "$work/shared"
  mv SHELL.VOL "$work/shared/SHELL.VOL"
  ln -s ../shared/SHELL.VOL SHELL.VOL
  cp SHELL.VOL "$work/before"
  waits_case "a build through a link" "$work/shared" -s "$VARNIKO" --build
  tables_of "$work/before" && fail "a build through a link: not built"
  [ -L SHELL.VOL ] || fail "a build through a link: the link is gone"
  cp SHELL.VOL "$work/before"
  waits_case "--show through a link" "$work/shared" -x "$VARNIKO" --show first
  rm -rf "$work/shared"
fi

# --- a build under a file size limit ---------------------------------------
# The limit (600 KiB) falls inside the last table: the write fails midway
# and SHELL.VOL is put back byte for byte, a short one at its length.
if native_only "a file size limit (ulimit, SIGXFSZ)"; then
  for size in $SHELL_SIZE 300000; do
    game_of $size
    (ulimit -f 600; run_keys 'BX')
    expect_rc 255 "file size limit, $size bytes"
    expect_out_has $'\nCan\'t write the name tables into SHELL.VOL\n' "file size limit, $size bytes"
    expect_err_has "SHELL.VOL: File too large" "file size limit, $size bytes"
    expect_err_has "varniko: SHELL.VOL is put back as it was before this build" "file size limit, $size bytes"
    cmp -s SHELL.VOL "$work/shell.orig" ||
      fail "file size limit, $size bytes: SHELL.VOL ($(stat -c %s SHELL.VOL) bytes) is not as it was"
    [ -e rookies.jnl ] && fail "file size limit, $size bytes: journal left"
    [ -e rookies.bak ] || fail "file size limit, $size bytes: no backup"
  done
fi

# --- --show: the records as they are ---------------------------------------
# Each record up to its first zero byte, one a line in table order; a
# short SHELL.VOL has what there is of the table.
game_of $SHELL_SIZE
run_keys 'BX'
for t in first:$FIRST_AT:$FIRST_W:$FIRST_N last:$LAST_AT:$LAST_W:$LAST_N; do
  IFS=: read -r which at width n <<< "$t"
  run_opts --show "$which"
  expect_rc 0 "--show $which"
  { dd if=SHELL.VOL bs=1 skip=$at count=$((width * n)) 2>/dev/null | fold -b -w $width; echo; } |
    sed 's/\x00.*//' | sed "s/\$/${EOL%$'\n'}/" > "$work/want"
  cmp -s "$work/out" "$work/want" || fail "--show $which: not the records: $(cmp "$work/out" "$work/want")"
  [ "$(tr -d '\r' < "$work/out" | wc -l)" = $n ] || fail "--show $which: $(wc -l < "$work/out") lines"
done
run_opts --show last
[ "$(tr -d '\r' < "$work/out" | sort -u | tr '\n' ' ')" = "Jones Smith " ] || fail "--show last: names $(sort -u "$work/out" | head -3)"
[ -s "$work/err" ] && fail "--show wrote to standard error: $(cat "$work/err")"
# A reader that stops early ends it quietly, as the end of input ends the
# menu: EPIPE on POSIX; on Windows the system's ERROR_NO_DATA, which the C
# runtime calls EINVAL. Case table: the table shown.
for which in first last; do
  "$VARNIKO" --show $which 2> "$work/err" | head -1 > /dev/null
  status=${PIPESTATUS[0]}
  [ "$status" = 0 ] || fail "--show $which into a closed pipe: status $status"
  [ -s "$work/err" ] && fail "--show $which into a closed pipe: $(cat "$work/err")"
done

game_of 300000
run_opts --show first
# 6980 bytes of the first table: 581 records and 8 bytes of the next.
[ "$(tr -d '\r' < "$work/out" | wc -l)" = 582 ] || fail "--show first on a short SHELL.VOL: $(wc -l < "$work/out") lines"
run_opts --show last
[ -s "$work/out" ] && fail "--show last on a short SHELL.VOL printed: $(head -c 40 "$work/out")"
expect_rc 0 "--show last on a short SHELL.VOL"

for case in 'rm SHELL.VOL:shell.vol: No such file or directory' 'rm SHELL.VOL; mkdir SHELL.VOL:SHELL.VOL: Is a directory'; do
  game_of 1000
  eval "${case%%:*}"
  run_opts --show first
  expect_rc 255 "--show, ${case%%:*}"
  expect_err_has "Can't open the BBPRO SHELL.VOL source file" "--show, ${case%%:*}"
  expect_err_has "varniko: ${case#*:}" "--show, ${case%%:*}"
  [ -s "$work/out" ] && fail "--show, ${case%%:*}: printed $(cat "$work/out")"
done

# A SHELL.VOL with a second name (a hard link from another game folder) is
# refused, unchanged, by a build and a restore, on every system.
for run in --build --restore; do
  game_of $SHELL_SIZE
  run_opts --build --seed 1
  cp SHELL.VOL "$work/before"
  rm -f "$work/SHELL.VOL.2"
  ln SHELL.VOL "$work/SHELL.VOL.2"
  run_opts $run
  expect_rc 255 "hard link, $run"
  expect_out_has "Can't change SHELL.VOL: it has 2 names (hard links)" "hard link, $run"
  cmp -s SHELL.VOL "$work/before" || fail "hard link, $run: SHELL.VOL changed"
  rm -f "$work/SHELL.VOL.2"
done

finish
