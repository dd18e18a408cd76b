#!/usr/bin/env bash
# Every way a build ends with status 255: the message, the reason, and
# what it leaves in SHELL.VOL.
. "$(dirname "$0")/lib.sh"

missing_f=$'\nCan\'t open NAMESF.NEW source file\nIf you have not done so, you can download startup NEWNAMES\ndata at the utility site https://varniko.example.org/\n\n'
missing_l=${missing_f//NAMESF/NAMESL}

# Case table: name | set-up | message expected at the end of output |
#             reason expected on standard error | first table | last table
# (for the tables: "old" untouched, "new" rebuilt).
check_case() {
  local name=$1 setup=$2 message=$3 reason=$4 first=$5 last=$6
  new_game
  dos_lines namesf.new Ann Bob
  dos_lines namesl.new Smith
  patterned_shell $SHELL_SIZE
  eval "$setup"
  [ -f SHELL.VOL ] && cp SHELL.VOL orig
  run_keys 'BX'
  expect_rc 255 "$name"
  out_quiet | tail -c ${#message} | cmp -s - <(printf '%s' "$message") ||
    fail "$name: output ends: $(out_quiet | tail -c 80 | od -c | tail -4)"
  [ -z "$reason" ] || expect_err_has "$reason" "$name"
  grep -q 'Selection---===>>>X' "$work/out" && fail "$name: went back to the menu"
  if [ -f orig ] && [ -f SHELL.VOL ]; then
    local at_f=$FIRST_AT n_f=$((FIRST_N * FIRST_W)) at_l=$LAST_AT n_l=$((LAST_N * LAST_W))
    if [ "$first" = old ]; then same_range SHELL.VOL orig $at_f $n_f || fail "$name: first table changed"
    else same_range SHELL.VOL orig $at_f $n_f && fail "$name: first table not rebuilt"; fi
    if [ "$last" = old ]; then same_range SHELL.VOL orig $at_l $n_l || fail "$name: last table changed"
    else same_range SHELL.VOL orig $at_l $n_l && fail "$name: last table not rebuilt"; fi
  fi
}

# Not writable: only meaningful when not root (root may write anyway).
if section nonroot "SHELL.VOL read-only"; then
  check_case "SHELL.VOL read-only" 'chmod a-w SHELL.VOL' \
    $'\nCan\'t open the BBPRO SHELL.VOL source file\n' "SHELL.VOL: Permission denied" old old
fi
section any || finish

check_case "no SHELL.VOL" 'rm SHELL.VOL' \
  $'\nCan\'t open the BBPRO SHELL.VOL source file\n' "shell.vol: No such file or directory" - -
[ -e SHELL.VOL ] || [ -e shell.vol ] && fail "a missing SHELL.VOL was created"

check_case "SHELL.VOL a directory" 'rm SHELL.VOL; mkdir SHELL.VOL' \
  $'\nCan\'t open the BBPRO SHELL.VOL source file\n' "SHELL.VOL: Is a directory" - -

check_case "no NAMESF.NEW" 'rm namesf.new' "$missing_f" "NAMESF.NEW: No such file or directory" old old
out_is "$MENU"B"$BANNER$missing_f" || fail "no NAMESF.NEW: the message must follow the banner"
check_case "no NAMESL.NEW" 'rm namesl.new' "$missing_l" "NAMESL.NEW: No such file or directory" new old
out_is "$MENU"B"$BANNER"$'\n\nSelecting and Sorting First Names...\n\rWriting New First Names...\n'"$missing_l" ||
  fail "no NAMESL.NEW: dialogue"

check_case "empty NAMESF.NEW" ': > namesf.new' $'\nNo names found in NAMESF.NEW\n' "" old old
check_case "NAMESL.NEW one line, no line end" 'printf Smith > namesl.new' \
  $'\nNo names found in NAMESL.NEW\n' "" new old

check_case "NAMESF.NEW a directory" 'rm namesf.new; mkdir namesf.new' \
  $'\nCan\'t read NAMESF.NEW\n' "namesf.new: Is a directory" old old

# Files that are no regular files are refused before anything is read or
# written: a device would swallow the tables, a FIFO would block.
check_case "SHELL.VOL the null device" 'rm SHELL.VOL; ln -s /dev/null SHELL.VOL' \
  $'\nCan\'t open the BBPRO SHELL.VOL source file\n' "SHELL.VOL: not a regular file" - -
check_case "SHELL.VOL a FIFO" 'rm SHELL.VOL; mkfifo SHELL.VOL' \
  $'\nCan\'t open the BBPRO SHELL.VOL source file\n' "SHELL.VOL: not a regular file" - -
check_case "NAMESL.NEW a FIFO" 'rm namesl.new; mkfifo namesl.new' \
  $'\nCan\'t read NAMESL.NEW\n' "namesl.new: not a regular file" new old
# The lock file is opened without waiting on it: a FIFO there does not
# hang the build.
# The message names the folder it could not lock.
mkdir -p "$work/game"
lock_refused=$'\nCan\'t lock the folder '"$(shown_folder "$work/game")"$': varniko.lck is not a regular file\nMove it away: VARNIKO then makes a new one.\n'
check_case "varniko.lck a FIFO" 'mkfifo varniko.lck' \
  "$lock_refused" "varniko.lck: not a regular file" old old
check_case "varniko.lck a directory" 'mkdir varniko.lck' \
  "$lock_refused" "varniko.lck: Is a directory" old old


finish
