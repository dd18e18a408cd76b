#!/usr/bin/env bash
# What stands where a file belongs: a FIFO, a device or a directory is
# refused at once, without blocking and without changing anything; a list
# that is a symbolic link stays a link, with its target replaced.
. "$(dirname "$0")/lib.sh"

# --- special files where a file belongs ------------------------------------
# Case table: the keys | the file replaced | what replaces it (fifo, null:
# a link to /dev/null, dir) | the message. Each is refused at once,
# without blocking and without changing anything; a build refused at the
# last list has rebuilt only the first table.
special_case() {
  local keys=$1 file=$2 kind=$3 message=$4 name="$1 with $2 a $3"
  new_game
  dos_lines namesf.new Ann Cole
  dos_lines namesl.new Smith
  patterned_shell $SHELL_SIZE
  rm -f "$file"
  case $kind in
    fifo) mkfifo "$file" ;;
    null) ln -s /dev/null "$file" ;;
    dir) mkdir "$file" ;;
  esac
  mkdir "$work/before"
  cp -a . "$work/before/"
  run_keys_with "$keys" timeout 60
  expect_rc 255 "$name"
  expect_out_has "$message" "$name"
  grep -qF "$P" "$work/out" && fail "$name: a prompt was shown"
  case $kind in
    fifo) [ -p "$file" ] ;;
    null) [ "$(readlink "$file")" = /dev/null ] ;;
    dir) [ -d "$file" ] && [ -z "$(ls -A "$file")" ] ;;
  esac || fail "$name: $file changed"
  # A build that replaced the first table has kept the old tables.
  local kept=
  [ "$file" = namesl.new ] && [ "$keys" = BX ] && kept=rookies.bak
  [ "$(listing -A -I "$kept")" = "$(listing -A "$work/before")" ] || fail "$name: files now: $(listing -A)"
  [ -z "$kept" ] || [ -f "$kept" ] || fail "$name: the tables as they were are not kept"

  local f
  for f in SHELL.VOL namesf.new namesl.new; do
    [ -f "$f" ] && [ "$f" != "$file" ] || continue
    if [ "$f" = SHELL.VOL ] && [ "$file" = namesl.new ] && [ "$keys" = BX ]; then
      same_range SHELL.VOL "$work/before/SHELL.VOL" $LAST_AT $((LAST_N * LAST_W)) &&
        outside_tables_same "$work/before/SHELL.VOL" || fail "$name: SHELL.VOL changed beyond the first table"
    else
      cmp -s "$f" "$work/before/$f" || fail "$name: $f changed"
    fi
  done
  rm -rf "$work/before"
}
for kind in fifo null dir; do
  special_case BX SHELL.VOL $kind $'\nCan\'t open the BBPRO SHELL.VOL source file\n'
  special_case BX namesf.new $kind $'\nCan\'t read NAMESF.NEW\n'
  special_case BX namesl.new $kind $'\nCan\'t read NAMESL.NEW\n'
  special_case 'Fbob\n\nX' namesf.new $kind $'\nnamesf.new is not a regular file\n'
  special_case 'Lbob\n\nX' namesl.new $kind $'\nnamesl.new is not a regular file\n'
done
# A FIFO working.new is refused, not opened (opening one would block),
# and named as the lists are.
for keys in 'Fbob\n\nX' 'Lbob\n\nX' BX; do
  special_case "$keys" working.new fifo $'\nworking.new is not a regular file\n'
done

# --- a lock file that is no regular file ----------------------------------
# varniko.lck is opened as itself, without waiting: a FIFO does not hang
# the run, a link (dangling or not) makes nothing where it points, and
# each is refused, naming it and its folder, before anything is read or
# changed; --show too, though it only reads. Case table: the run (keys,
# or options after "--") | what varniko.lck is (fifo, dangling: a link to
# no file, link: a link to a regular file, dir) | exit status.
mkdir -p "$work/game"
lock_refused=$'\nCan\'t lock the folder '"$(shown_folder "$work/game")"$': varniko.lck is not a regular file\nMove it away: VARNIKO then makes a new one.\n'
lock_case() {
  local run=$1 kind=$2 status=$3 name="$1 with varniko.lck a $2"
  new_game
  dos_lines namesf.new Ann Cole
  dos_lines namesl.new Smith
  dos_lines "$work/names.txt" Dan
  patterned_shell $SHELL_SIZE
  rm -rf "$work/outside"
  mkdir "$work/outside"
  case $kind in
    fifo) mkfifo varniko.lck ;;
    dangling) ln -s "$work/outside/made" varniko.lck ;;
    link) : > "$work/outside/real"; ln -s "$work/outside/real" varniko.lck ;;
    dir) mkdir varniko.lck ;;
  esac
  local before
  before=$(ls -lA --time-style=full-iso; md5sum SHELL.VOL namesf.new namesl.new)
  if [[ $run == --* ]]; then
    eval "timeout 10 \"\$VARNIKO\" ${run#-- }" < /dev/null > "$work/out" 2> "$work/err"
    echo $? > "$work/rc"
    sanitizer_quiet "$name"
  else
    run_keys_with "$run" timeout 10
  fi
  expect_rc "$status" "$name"
  if [ "$status" = 255 ]; then
    # --show keeps standard output for the table: its message is on
    # standard error.
    if [[ $run == *--show* ]]; then
      expect_err_has "${lock_refused#$'\n'}" "$name"
    else
      expect_out_has "$lock_refused" "$name"
    fi
    [ $kind = dir ] && reason="varniko.lck: Is a directory" || reason="varniko.lck: not a regular file"
    expect_err_has "varniko: $reason" "$name"
  fi
  case $kind in
    fifo) [ -p varniko.lck ] ;;
    dangling) [ -L varniko.lck ] && [ ! -e varniko.lck ] ;;
    link) [ -L varniko.lck ] && [ ! -s "$work/outside/real" ] ;;
    dir) [ -d varniko.lck ] && [ -z "$(ls -A varniko.lck)" ] ;;
  esac || fail "$name: varniko.lck changed"
  [ "$(ls -A "$work/outside")" = "$([ $kind = link ] && echo real)" ] ||
    fail "$name: made outside the folder: $(ls -A "$work/outside")"
  [ "$(ls -lA --time-style=full-iso; md5sum SHELL.VOL namesf.new namesl.new)" = "$before" ] ||
    fail "$name: the folder changed: $(ls -A)"
}
for kind in fifo dangling link dir; do
  lock_case BX $kind 255
  lock_case 'Fbob\n\nX' $kind 255
  lock_case 'Lbob\n\nX' $kind 255
  lock_case "-- --build --seed 1" $kind 255
  lock_case "-- --add-last \"\$work/names.txt\"" $kind 255
  lock_case "-- --restore" $kind 255
  lock_case "-- --show first" $kind 255
done

# A SHELL.VOL that is a second name of a list is refused: the build would
# write records into the list.
for list in namesf.new namesl.new; do
  new_game
  dos_lines namesf.new Ann Bob
  dos_lines namesl.new Smith
  ln "$list" SHELL.VOL
  cp "$list" "$work/list.orig"
  run_keys BX
  expect_rc 255 "SHELL.VOL a hard link to $list"
  expect_out_has $'\nCan\'t open the BBPRO SHELL.VOL source file\n' "SHELL.VOL a hard link to $list"
  expect_err_has "SHELL.VOL: the same file as a name list" "SHELL.VOL a hard link to $list"
  cmp -s "$list" "$work/list.orig" || fail "SHELL.VOL a hard link to $list: the list changed"
done

# --- lists that are symbolic links ------------------------------------------

# The link stays a link; the new list replaces its target, and the working
# files are made beside the target. Case table: keys | the link | where
# it points (from the game folder) | the target's final path.
link_case() {
  local keys=$1 list=$2 to=$3 target=$4 name="$1 through $2 -> $3"
  new_game
  rm -rf "$work/lists"
  mkdir -p "$work/lists/sub"
  dos_lines "$target" Ann Cole
  ln -s "$to" "$list"
  [ "$to" = ../lists/chain ] && ln -s sub/last.txt "$work/lists/chain"
  run_keys "$keys"
  expect_rc 0 "$name"
  [ "$(readlink "$list")" = "$to" ] || fail "$name: $list is no longer the link"
  cmp -s "$target" <(printf 'Ann\r\nBob\r\nCole\r\n') || fail "$name: target: $(od -c "$target" | head -3)"
  [ "$(listing)" = "$list" ] || fail "$name: game folder holds: $(listing)"
  [ -z "$(find "$work/lists" -name 'working.*')" ] || fail "$name: working files left beside the target"
}
link_case 'Fbob\n\nX' namesf.new ../lists/first.txt "$work/lists/first.txt"
link_case 'Lbob\n\nX' namesl.new ../lists/chain "$work/lists/sub/last.txt"

# An addition killed while the list was a link leaves working.new beside
# the target: a second name of it, or the old list beside a merged one;
# either way a spare copy, removed by the next run, which goes on.
spare_case() {
  local name=$1
  run_keys 'Fdan\n\nX'
  expect_rc 0 "$name"
  expect_err_has "a spare copy of ../lists/first.txt" "$name"
  cmp -s namesf.new <(printf 'Ann\r\nBob\r\nCole\r\nDan\r\n') || fail "$name: Dan not added"
  [ -L namesf.new ] || fail "$name: the link is gone"
  [ -z "$(find "$work/lists" -name 'working.*')" ] || fail "$name: working files left"
}
new_game
rm -rf "$work/lists"
mkdir "$work/lists"
dos_lines "$work/lists/first.txt" Ann Bob Cole
ln -s ../lists/first.txt namesf.new
ln "$work/lists/first.txt" "$work/lists/working.new"
spare_case "second name beside a link's target"

dos_lines "$work/lists/first.txt" Ann Bob Cole
dos_lines "$work/lists/working.new" Ann Cole
spare_case "old list beside a link's target"

# A dangling link is refused before anything is typed; nothing is created.
new_game
rm -rf "$work/lists"
mkdir "$work/lists"
ln -s ../lists/first.txt namesf.new
run_keys 'Fbob\n\nX'
expect_rc 255 "dangling link"
expect_out_has $'\nnamesf.new is a link to a file that does not exist\n' "dangling link"
grep -qF "$P" "$work/out" && fail "dangling link: a prompt was shown"
[ "$(listing)" = namesf.new ] && [ -z "$(listing -A "$work/lists")" ] || fail "dangling link: files created"

# A link that goes round is said to be one, with the system's reason.
new_game
ln -s loop.b namesf.new
ln -s namesf.new loop.b
run_keys 'Fbob\n\nX'
expect_rc 255 "link loop"
expect_out_has $'\nnamesf.new is a link that leads to no file\n' "link loop"
expect_err_has "namesf.new: Too many levels of symbolic links" "link loop"


finish
