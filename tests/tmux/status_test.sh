#!/usr/bin/env bash
# The result line: back at the menu after B, F or L, the screen's bottom
# row says what was done, and the menu and its prompt stay where they
# were; not on a dumb terminal.
. "$(dirname "$0")/lib.sh"

bottom() { screen | sed -n 25p; }

new_game
dos_lines NAMESF.NEW Adams Cole
dos_lines NAMESL.NEW Smith Jones
patterned_shell $SHELL_SIZE
start_in_terminal
screen > menu_screen
cursor=$(tm display -p -t t '#{cursor_y} #{cursor_x}')
keys b
wait_screen 'Built 14808' || fail "no result line after B: $(screen | tail -3)"
case $(bottom) in
  "Built 14808 first names from 2 and 14900 last names from 2.") ;;
  *) fail "result line after B: $(bottom)" ;;
esac
# The menu above it is as it always is, the cursor after its prompt.
screen | head -24 | diff -q - <(head -24 menu_screen) > /dev/null ||
  fail "the menu moved: $(screen | head -16 | tail -4)"
[ "$(tm display -p -t t '#{cursor_y} #{cursor_x}')" = "$cursor" ] ||
  fail "the cursor is not after the prompt: $(tm display -p -t t '#{cursor_y} #{cursor_x}')"
keys f
wait_screen 'Enter Name (leave blank to complete) :' || fail "F did not open name entry"
for name in Baker Zed Adams; do keys -l "$name"; keys Enter; done
keys Enter
wait_screen 'Added 2 names' || fail "no result line after F: $(screen | tail -3)"
[ "$(bottom)" = "Added 2 names to NAMESF.NEW (1 already there); it holds 4." ] ||
  fail "result line after F: $(bottom)"
# It goes when the screen is next cleared.
keys '?'
wait_screen 'Return To Main Menu' || fail "help did not open"
screen | grep -q 'Added 2 names' && fail "the result line stayed on the help menu"
keys x
wait_screen 'Selection---===>>>' || fail "menu not back after help"
screen | grep -q 'Added 2 names' && fail "the result line came back"
keys x
expect_ended 0 "x after the result lines"

# A line that does not fit is cut to one less than the width; the cut
# lines' note only comes when it fits too.
new_game
dos_lines NAMESF.NEW Maximilian-Alexander
dos_lines NAMESL.NEW Smith
patterned_shell $SHELL_SIZE
start_in_terminal
keys b
wait_screen 'Built 14808' || fail "no result line after B with a cut name"
line=$(bottom)
[ "${#line}" -le 79 ] || fail "the result line wraps: ${#line} columns"
[ "$line" = "Built 14808 first names from 1 and 14900 last names from 1. 1 line cut: varniko" ] &&
  fail "the note was cut"
keys x
expect_ended 0 "x after a build with a cut name"

# Not on a dumb terminal.
new_game
dos_lines NAMESF.NEW Adams
dos_lines NAMESL.NEW Smith
patterned_shell $SHELL_SIZE
TERMINAL_TERM=dumb start_in_terminal
keys b
wait_screen 'Writing New Last Names' || fail "B did not run on a dumb terminal"
sleep 1
screen | grep -q 'Built 14808' && fail "a result line on a dumb terminal"
keys x
expect_ended 0 "x on a dumb terminal"

finish
