#!/usr/bin/env bash
# working.new and working.tmp left by an interrupted addition are put right
# by the next run, under the folder's lock, with a notice on standard
# error; the run goes on, and no name of either list is lost.
. "$(dirname "$0")/lib.sh"

# --- a spare copy ------------------------------------------------------------
# The same file as a list, or the same bytes: removed. Case table: keys |
# the list it is a spare of | a hard link or a copy.
spare_case() {
  local keys=$1 list=$2 how=$3 name="$1 with working.new a $3 of $2"
  new_game
  dos_lines namesf.new Ann Cole
  dos_lines namesl.new Smith
  patterned_shell $SHELL_SIZE
  cp SHELL.VOL "$work/shell.orig"
  if [ "$how" = link ]; then ln "$list" working.new; else cp "$list" working.new; fi
  run_keys "$keys"
  expect_rc 0 "$name"
  expect_err_has "varniko: removed working.new, a spare copy of $list left by an interrupted addition" "$name"
  [ -e working.new ] || [ -e working.tmp ] && fail "$name: working files left"
  case $keys in
    F*) cmp -s namesf.new <(printf 'Ann\r\nBob\r\nCole\r\n') || fail "$name: Bob not added" ;;
    L*) cmp -s namesl.new <(printf 'Bob\r\nSmith\r\n') || fail "$name: Bob not added" ;;
    B*) [ "$(record SHELL.VOL $LAST_AT $LAST_W 0)" = Smith......... ] &&
          outside_tables_same "$work/shell.orig" || fail "$name: the build did not go on" ;;
  esac
}
for how in copy link; do
  spare_case 'Fbob\n\nX' namesf.new $how
  spare_case 'Lbob\n\nX' namesl.new $how
  spare_case BX namesf.new $how
  spare_case BX namesl.new $how
done

# --- any other working.new ---------------------------------------------------
# Case table: keys | set-up (NAMESF.NEW holds Ann Bob Cole, NAMESL.NEW
# Smith) | a part of the notice | the lists afterwards (first; last, with
# "-" for a missing one). An F or L adds Dan.
crlf() { [ "$1" = - ] && echo - || printf '%s\r\n' $1 | od -An -c | tr -s ' \n' ' '; }
lists_are() {
  local f=- l=-
  [ -e namesf.new ] && f=$(od -An -c namesf.new | tr -s ' \n' ' ')
  [ -e namesl.new ] && l=$(od -An -c namesl.new | tr -s ' \n' ' ')
  [ "$f" = "$(crlf "$1")" ] && [ "$l" = "$(crlf "$2")" ]
}
leftover_case() {
  local keys=$1 setup=$2 notice=$3 first=$4 last=$5 name="$1, $2"
  new_game
  dos_lines namesf.new Ann Bob Cole
  dos_lines namesl.new Smith
  patterned_shell $SHELL_SIZE
  eval "$setup"
  run_keys "$keys"
  case $keys:$last in
    B*:-) expect_rc 255 "$name" ;;  # no last names to build from
    *) expect_rc 0 "$name" ;;
  esac
  expect_err_has "$notice" "$name"
  [ -e working.new ] || [ -e working.tmp ] && fail "$name: working files left"
  lists_are "$first" "$last" ||
    fail "$name: lists now: $(od -c namesf.new 2>&1 | head -2) / $(od -c namesl.new 2>&1 | head -2)"
}
spare='a spare copy of namesf.new'
back='put working.new back as namesl.new'
merged='1 name of working.new that namesf.new lacked put back into it'
# The old list beside the merged one, with or without the other list: a
# spare copy; never the other list's names in it.
leftover_case 'Fdan\n\nX' 'dos_lines working.new Ann Cole' "$spare" 'Ann Bob Cole Dan' Smith
leftover_case 'Ldan\n\nX' 'dos_lines working.new Ann Cole; rm namesl.new' "$spare" 'Ann Bob Cole' Dan
leftover_case BX 'dos_lines working.new Ann Cole; rm namesl.new' "$spare" 'Ann Bob Cole' -
# A list moved aside and never put back: the one list missing.
leftover_case 'Fdan\n\nX' 'dos_lines working.new Jones; rm namesl.new' "$back" 'Ann Bob Cole Dan' Jones
leftover_case 'Ldan\n\nX' 'dos_lines working.new Jones; rm namesl.new' "$back" 'Ann Bob Cole' 'Dan Jones'
leftover_case BX 'dos_lines working.new Jones; rm namesl.new' "$back" 'Ann Bob Cole' Jones
# Names that no list has: merged into the list that shares most lines (a
# list cut short, here), or the first one when none shares any.
leftover_case 'Ldan\n\nX' 'dos_lines working.new Ann Bob Cole Zed; dos_lines namesf.new Ann Bob Cole' \
  "$merged" 'Ann Bob Cole Zed' 'Dan Smith'
leftover_case BX 'dos_lines working.new Zoe' "$merged" 'Ann Bob Cole Zoe' Smith
leftover_case 'Fdan\n\nX' 'dos_lines working.new Ann Bob Cole Dave Eve; dos_lines namesf.new Ann' \
  '4 names of working.new that namesf.new lacked' 'Ann Bob Cole Dan Dave Eve' Smith

# A merge back that would change the list's text (reading joins a line
# ended by CR alone to the next, and drops text after a Ctrl-Z; the line
# end it adds to a last line of whole 24-character pieces makes a blank
# name) is
# refused with the line and the true reason; the list and working.new
# stay as they were. Case table: the list's bytes | the line | the reason.
unmergeable_case() {
  local list=$1 line=$2 why=$3 name="a merge back into $(printf '%q' "$1")"
  new_game
  printf "$list" > namesf.new
  cp namesf.new "$work/list"
  dos_lines namesl.new Smith
  dos_lines working.new Adams Zed
  cp working.new "$work/leftover"
  patterned_shell $SHELL_SIZE
  run_opts --build --seed 1
  expect_rc 255 "$name"
  expect_out_has "Can't put the names of working.new back into namesf.new: $why" "$name"
  expect_err_has "varniko: namesf.new:$line: " "$name"
  grep -q "replaced by another program" "$work/err" && fail "$name: $(cat "$work/err")"
  cmp -s namesf.new "$work/list" || fail "$name: the list changed: $(od -c namesf.new | head -3)"
  cmp -s working.new "$work/leftover" || fail "$name: working.new changed or went"
}
unmergeable_case 'Adams\r\nBa\rker\r\nCole\r\n' 2 "a line of it ends with CR alone"
unmergeable_case 'Adams\r\nCole\r\n\032Dan\r\n' 3 "it holds text after a Ctrl-Z"
unmergeable_case 'Adams\r\nCole\r\nZzzzzzzzzzzzzzzzzzzzzzzz' 3 \
  "it ends in a line that a line end would give a blank name"

# A half-written working.tmp goes, said in a line; a list spelled in
# capitals is found under its own spelling.
new_game
dos_lines NAMESF.NEW Ann Bob Cole
dos_lines namesl.new Smith
dos_lines working.new Ann Cole
printf 'Ann\r\nB' > working.tmp
run_keys 'Fdan\n\nX'
expect_rc 0 "list spelled NAMESF.NEW"
expect_err_has "a spare copy of NAMESF.NEW" "list spelled NAMESF.NEW"
expect_err_has "varniko: removed working.tmp, a new list that an interrupted run never put in place" "list spelled NAMESF.NEW"
cmp -s NAMESF.NEW <(printf 'Ann\r\nBob\r\nCole\r\nDan\r\n') || fail "NAMESF.NEW: $(od -c NAMESF.NEW | head -3)"
[ "$(listing)" = "$(printf 'NAMESF.NEW\nnamesl.new')" ] || fail "after the leftovers: files $(listing)"

# --- a file named to add names from is no leftover -------------------------
# Case table: the file's name (in the game folder) | the list afterwards.
# Its names are added, and it stays as it was.
named_case() {
  local file=$1 name="--add-first $1"
  new_game
  dos_lines namesf.new Ann Cole
  dos_lines namesl.new Smith
  dos_lines "$file" bob dan
  cp "$file" "$work/named"
  run_opts --add-first "$file"
  expect_rc 0 "$name"
  cmp -s namesf.new <(printf 'Ann\r\nBob\r\nCole\r\nDan\r\n') ||
    fail "$name: list: $(od -c namesf.new | head -3)"
  cmp -s "$file" "$work/named" || fail "$name: the file changed or went"
  grep -q removed "$work/err" && fail "$name: $(cat "$work/err")"
  [ "$(listing)" = "$(printf '%s\n' namesf.new namesl.new "$file" | sort)" ] ||
    fail "$name: files now: $(listing | tr '\n' ' ')"
}
named_case working.tmp
named_case working.new

# --- what no leftover rule may judge ---------------------------------------
# A folder in a list's place: every run that would judge the leftover
# refuses, says why, and keeps working.new as it is.
for keys in BX 'Fbob\n\nX' 'Lbob\n\nX' "--add-first"; do
  new_game
  mkdir namesf.new
  dos_lines namesl.new Smith
  dos_lines working.new Ann Zoe
  cp working.new "$work/leftover"
  patterned_shell $SHELL_SIZE
  if [ "$keys" = --add-first ]; then
    dos_lines "$work/add" Bob
    run_opts --add-last "$work/add"
  else
    run_keys "$keys"
  fi
  expect_rc 255 "$keys with a folder as namesf.new"
  expect_out_has "namesf.new is not a regular file" "$keys with a folder as namesf.new"
  cmp -s working.new "$work/leftover" || fail "$keys with a folder as namesf.new: the leftover changed"
done

# A leftover in the folder a linked list really lies in: a build holds
# that folder alone while it puts it right.
if native_only "a leftover beside a linked list"; then
  new_game
  mkdir other
  dos_lines other/namesf.new Ann Cole
  cp other/namesf.new other/working.new
  ln -s other/namesf.new namesf.new
  dos_lines namesl.new Smith
  patterned_shell $SHELL_SIZE
  run_keys BX
  expect_rc 0 "a build beside a linked list's leftover"
  expect_err_has "removed other/working.new, a spare copy of other/namesf.new" \
    "a build beside a linked list's leftover"
  [ -e other/working.new ] && fail "a build left the linked list's leftover"
fi

# A leftover kept (no list to put its names back into) is said once a
# run, though the addition looks at the folder twice.
new_game
dos_lines working.new Ann Zoe
run_keys 'FBob\n\nX'
expect_rc 0 "a kept leftover"
[ "$(grep -c 'kept working.new' "$work/err")" = 1 ] ||
  fail "a kept leftover is said $(grep -c 'kept working.new' "$work/err") times: $(cat "$work/err")"

finish
