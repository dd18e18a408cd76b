#!/usr/bin/env bash
# working.new left by an interrupted addition: a spare copy of a list is
# removed with a notice, any other is refused with the command that puts
# the old list back, and that command, typed as printed, does.
. "$(dirname "$0")/lib.sh"

# --- working.new left by an interrupted addition -----------------------------
# A spare copy (the same file as a list, or the same bytes) is removed
# with a notice and the run goes on. Case table: keys | the list it is a
# spare of | a hard link or a copy.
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
  expect_out_has $'\nRemoved working.new, a spare copy of '"$list"$' left by an interrupted addition.\n' "$name"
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

# Any other working.new is refused, and nothing is touched; the message
# names the list it belongs to when that can be told (a list holding all
# its lines in order, or a missing list). Case table: keys | set-up |
# the message's end.
put_back_f=$'It holds the complete old NAMESF.NEW; namesf.new may be incomplete.\nTo put the old list back, type:\n  mv working.new namesf.new\nThen run VARNIKO again.\n'
put_back_l=$'It holds the complete old NAMESL.NEW; namesl.new is missing.\nTo put the old list back, type:\n  mv working.new namesl.new\nThen run VARNIKO again.\n'
put_back_any=$'It holds the complete old NAMESF.NEW or NAMESL.NEW, whichever the addition was for;\nthat list may be incomplete. To put the old list back, type one of:\n  mv working.new namesf.new\n  mv working.new namesl.new\nThen run VARNIKO again.\n'
refused_case() {
  local keys=$1 setup=$2 message=$3 name="$1, $2"
  new_game
  dos_lines namesf.new Ann Bob Cole
  dos_lines namesl.new Smith
  patterned_shell $SHELL_SIZE
  eval "$setup"
  mkdir "$work/before"
  cp -a . "$work/before/"
  run_keys "$keys"
  expect_rc 255 "$name"
  out_quiet | tail -c $((${#LEFTOVER} + ${#message})) | cmp -s - <(printf '%s' "$LEFTOVER$message") ||
    fail "$name: output ends: $(out_quiet | tail -c 300)"
  grep -qF "$P" "$work/out" && fail "$name: a prompt was shown"
  diff -r . "$work/before" > /dev/null || fail "$name: files touched"
  rm -rf "$work/before"
}
for keys in 'Fdan\n\nX' 'Ldan\n\nX' BX; do
  refused_case "$keys" 'dos_lines working.new Ann Cole' "$put_back_f"
  refused_case "$keys" 'dos_lines working.new Jones; rm namesl.new' "$put_back_l"
  refused_case "$keys" 'dos_lines working.new Zoe' "$put_back_any"
done

# The printed command, typed as printed, puts the old list back under its
# own spelling (NAMESF.NEW, here), and the next addition works.
new_game
# An addition cut off after the merged list took the name, before
# working.new, the old list, was removed.
dos_lines working.new Ann Cole
cp working.new "$work/old_f"
dos_lines NAMESF.NEW Ann Bob Cole
dos_lines namesl.new Smith
run_keys 'Fdan\n\nX'
expect_rc 255 "list spelled NAMESF.NEW"
expect_out_has $'It holds the complete old NAMESF.NEW; NAMESF.NEW may be incomplete.\n' "list spelled NAMESF.NEW"
command=$(grep -A1 '^To put the old list back, type:$' "$work/out" | sed -n '2s/^  //p')
[ "$command" = "mv working.new NAMESF.NEW" ] || fail "put-back command: $command"
eval "$command"
cmp -s NAMESF.NEW "$work/old_f" || fail "old list not back under NAMESF.NEW"
run_keys 'Fdan\n\nX'
expect_rc 0 "addition after putting the list back"
cmp -s NAMESF.NEW <(printf 'Ann\r\nCole\r\nDan\r\n') || fail "addition after putting back: $(od -c NAMESF.NEW | head -3)"
[ "$(ls)" = "$(printf 'NAMESF.NEW\nnamesl.new')" ] || fail "after putting back: files $(ls)"

finish
