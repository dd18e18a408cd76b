#!/usr/bin/env bash
# System calls that fail at the worst moment, one or two at a time (the
# preloaded library of VARNIKO_INJECT fails the calls VARNIKO_FAIL names):
# whatever fails, no name is lost, and the message says truly where the
# names are.
. "$(dirname "$0")/lib.sh"

: "${VARNIKO_INJECT:?set VARNIKO_INJECT to the fault-injection library}"

dos_lines "$work/old" Adams Cole Zed
dos_lines "$work/merged" Adams Baker Cole Zed

injected() { LD_PRELOAD=$VARNIKO_INJECT VARNIKO_FAIL=$FAIL "$@"; }

# Case table: name | calls to fail | exit status | message |
#             namesf.new afterwards | working.new afterwards
# (old: the old list; merged: the old list with Baker; none: no file).
merge_case() {
  local name=$1 calls=$2 status=$3 message=$4 list=$5 working=$6
  new_game
  cp "$work/old" namesf.new
  FAIL=$calls run_keys_with 'Fbaker\n\nX' injected
  expect_rc "$status" "$name"
  [ -z "$message" ] || expect_out_has "$message" "$name"
  for f in namesf.new:$list working.new:$working; do
    case ${f#*:} in
      none) [ -e "${f%%:*}" ] && fail "$name: ${f%%:*} left" ;;
      *) cmp -s "${f%%:*}" "$work/${f#*:}" || fail "$name: ${f%%:*} is not the ${f#*:} list" ;;
    esac
  done
  [ -e working.tmp ] && fail "$name: working.tmp left"
  grep -q "left as it was" "$work/out" && ! cmp -s namesf.new "$work/old" &&
    fail "$name: says the list is as it was, but it is not"
}

kept=$'\nCan\'t write namesf.new; it is left as it was\n'
merge_case "no link, no rename" link:working.new,rename:working.new 255 \
  $'\nCan\'t move namesf.new aside as working.new\n' old none
merge_case "working.new unreadable" open:working.new 255 \
  $'\nCan\'t read working.new\n' old none
merge_case "new list not created" open:working.tmp 255 \
  $'\nSystem Error generating results file' old none
merge_case "new list not written" write:working.tmp 255 "$kept" old none
merge_case "new list not synced" fsync:working.tmp 255 "$kept" old none
merge_case "new list not renamed" rename:namesf.new 255 "$kept" old none
merge_case "spare copy not removed" unlink:working.new 255 \
  $'\nThe names are in namesf.new, but working.new, a spare copy of its old names, could not be removed\n' \
  merged old
# Without hard links the list is renamed aside while the new one is made.
merge_case "no hard links" link:working.new 0 "" merged none
merge_case "no hard links, new list not written" link:working.new,write:working.tmp 255 \
  "$kept" old none
# A second fault: the old list cannot be put back. The message says where
# it is, and its command puts it back. No link works there (a rename that
# never replaces may be a link and a removal).
merge_case "no hard links, not written, not put back" \
  link:working.new,link:namesf.new,write:working.tmp,rename:namesf.new 255 \
  $'\nCan\'t write namesf.new\nnamesf.new could not be put back: its old names are in working.new.\nTo put them back, type:\n  '"$MOVE"$' working.new namesf.new\n' \
  none old
eval "$(grep -A1 '^To put them back, type:' "$work/out" | tail -1)"
cmp -s namesf.new "$work/old" || fail "the printed command did not put the old list back"

# A build whose writes or sync fail says so and ends with 255.
build_case() {
  local name=$1 calls=$2
  new_game
  dos_lines namesf.new Ann Bob
  dos_lines namesl.new Smith
  patterned_shell $SHELL_SIZE
  cp SHELL.VOL orig
  FAIL=$calls run_keys_with 'BX' injected
  expect_rc 255 "$name"
  expect_out_has $'\nCan\'t write the name tables into SHELL.VOL\n' "$name"
  expect_err_has "SHELL.VOL: Input/output error" "$name"
}
build_case "tables not written" write:SHELL.VOL
same_range SHELL.VOL orig $FIRST_AT $((FIRST_N * FIRST_W)) || fail "a failed write changed the first table"
build_case "tables not synced" fsync:SHELL.VOL

finish
