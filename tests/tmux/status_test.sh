#!/usr/bin/env bash
# The result line: back at the menu after B, F or L, the screen's bottom
# row says what was done, and the rows just above it what the redraw
# wiped (the old tables kept, lines cut, the cap, the reach); the menu and
# its prompt stay where they were; X leaves none of it; after a stop and
# going on the screen is drawn again; not on a dumb terminal.
. "$(dirname "$0")/lib.sh"

bottom() { screen | sed -n 25p; }
row() { screen | sed -n "$1p"; }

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
# The folder's first build: the row above says where the old tables are.
[ "$(row 24)" = "The old tables are kept in rookies.bak: varniko --restore puts them back" ] ||
  fail "no note of rookies.bak after the first B: $(row 24)"
# The menu above it is as it always is, the cursor after its prompt.
screen | head -23 | diff -q - <(head -23 menu_screen) > /dev/null ||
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

# A later build: the lines cut, the cap and the reach above the result,
# each cut to one less than the width; after X no row of them is left.
new_game
dos_lines NAMESF.NEW Maximilian-Alexander
seq -f 'Name%05g' 1 70000 | sed 's/$/\r/' > NAMESL.NEW
patterned_shell $SHELL_SIZE
"$VARNIKO" --build --seed 1 > /dev/null 2>&1
start_in_terminal
keys b
wait_screen 'Built 14808' || fail "no result line after B with a cut name"
[ "$(row 22)" = "1 line cut: varniko --check" ] || fail "row 22 after B: $(row 22)"
[ "$(row 23)" = "Maximum quantity of last names reached at 65500, surplus ignored" ] ||
  fail "row 23 after B: $(row 23)"
[ "$(row 24)" = "32768 of 65500 last names can be drawn: varniko --check" ] ||
  fail "row 24 after B: $(row 24)"
for r in 22 23 24 25; do
  line=$(row $r)
  [ "${#line}" -le 79 ] || fail "row $r wraps: ${#line} columns"
done
# Stopped and going on (Ctrl-Z, fg): the menu and its rows come again.
history=$(tm display -p -t t '#{history_size}')
wait_reading || fail "not reading a key before the stop"
pane=$(tm display-message -p -t t '#{pane_pid}')
pid=$(pgrep -x "$(basename "$VARNIKO")" -P "$pane,$(pgrep -d, -P "$pane")")
kill -TSTP "$pid" && sleep 0.2 && kill -CONT "$pid"
for i in $(seq $patience); do
  [ "$(tm display -p -t t '#{history_size}')" != "$history" ] && break
  sleep 0.05
done
[ "$(tm display -p -t t '#{history_size}')" != "$history" ] || fail "no redraw after a stop"
wait_screen 'Selection---===>>>' || fail "no menu after a stop"
[ "$(row 24)" = "32768 of 65500 last names can be drawn: varniko --check" ] ||
  fail "row 24 after a stop: $(row 24)"
keys x
expect_ended 0 "x after a build with a cut name"
for r in 22 23 24 25; do
  [ -z "$(row $r)" ] || fail "row $r left after X: $(row $r)"
done

# After F: a name stored with letters the list's code page lacks, and the
# names past the 2000 that one entry takes.
new_game
dos_lines NAMESF.NEW Adams
dos_lines NAMESL.NEW Smith
TERMINAL_LC_ALL=C.UTF-8 start_in_terminal
keys f
wait_screen 'Enter Name (leave blank to complete) :' || fail "F did not open name entry"
keys -l 'Łukasz'
keys Enter
keys Enter
wait_screen 'Added 1 name' || fail "no result line after F: $(screen | tail -3)"
[ "$(row 24)" = "Łukasz is stored as Lukasz: NAMESF.NEW is in code page 437" ] ||
  fail "no note of the letters replaced: $(row 24)"
keys f
wait_screen 'Enter Name (leave blank to complete) :' || fail "F did not open name entry again"
seq -f 'N%04g' 1 2010 > "$work/paste"
tm load-buffer -b names "$work/paste"
tm paste-buffer -b names -t t
wait_screen 'Added 2000 names' || fail "no result line after 2010 names: $(screen | tail -3)"
[ "$(row 24)" = "2000 names taken, the most for one entry: 10 more typed are left out" ] ||
  fail "no note of the names left out: $(row 24)"
keys x
expect_ended 0 "x after the notes of F"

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
