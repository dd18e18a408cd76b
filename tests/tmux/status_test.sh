#!/usr/bin/env bash
# The result line: back at the menu after B, F or L, the screen's bottom
# rows say what was done (after B with its seed), and the rows just above
# them what the redraw wiped (a short SHELL.VOL, lines cut, the reach, the
# old tables kept); the menu and its prompt stay where they were; X leaves
# none of it; after a stop and going on the screen is drawn again; not on
# a dumb terminal.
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
cp -R . "$work/before"
keys b
wait_screen 'makes the same tables' || fail "no result line after B: $(screen | tail -3)"
# The result with its seed, wrapped at a blank onto the row above.
seed=$(screen | grep -o -- '--seed [0-9]*' | head -1 | tr -dc 0-9)
[ "$(row 24) $(row 25)" = "Built 14808 first names from 2 and 14900 last names from 2. Seed $seed: varniko --build --seed $seed makes the same tables" ] ||
  fail "result line after B: $(row 24) / $(row 25)"
# The seed given makes the same tables from the same files.
(cd "$work/before" && "$VARNIKO" --build --seed "$seed" > /dev/null 2>&1)
cmp -s SHELL.VOL "$work/before/SHELL.VOL" ||
  fail "varniko --build --seed $seed made other tables than B"
# The folder's first build: the row above says where the old tables are.
[ "$(row 23)" = "The old tables are kept in rookies.bak: varniko --restore puts them back" ] ||
  fail "no note of rookies.bak after the first B: $(row 23)"
# The menu above it is as it always is, the cursor after its prompt.
screen | head -22 | diff -q - <(head -22 menu_screen) > /dev/null ||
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

# Four notes after a folder's first build (a short SHELL.VOL, a line cut,
# lines never drawn, the old tables kept), on a pane of 80 columns and on
# one of 44, where the banner's long lines take two rows each: the notes
# come by kind, as many as the rows under the menu hold with the count of
# the rest; the result, with its seed, never loses a word; nothing
# reaches the last column; the menu stays as it was.
shell_note="SHELL.VOL held 600000 bytes, fewer than the game's 679342"
cut_note="1 line cut: varniko --check"
reach_note="32768 of 40000 last names can be drawn: varniko --check"
kept_note="The old tables are kept in rookies.bak: varniko --restore puts them back"
# columns | the menu's rows | the note rows above the result, | separated
notes_cases=(
  "80|13|$shell_note|$cut_note|$reach_note|$kept_note"
  "44|16|SHELL.VOL held 600000 bytes, fewer than the|game's 679342|$cut_note|2 more notes on standard error"
)
for c in "${notes_cases[@]}"; do
  IFS='|' read -r -a want <<< "$c"
  columns=${want[0]} menu_rows=${want[1]}
  want=("${want[@]:2}")
  new_game
  dos_lines NAMESF.NEW Maximilian-Alexander
  seq -f 'Name%05g' 1 40000 | sed 's/$/\r/' > NAMESL.NEW
  patterned_shell 600000
  TERMINAL_COLUMNS=$columns start_in_terminal
  screen > menu_screen
  keys b
  wait_screen 'makes the same tables' || { fail "$columns: no result line after B"; continue; }
  screen | head -"$menu_rows" | diff -q - <(head -"$menu_rows" menu_screen) > /dev/null ||
    fail "$columns: the menu was written over: $(screen | head -"$menu_rows" | tail -3)"
  seed=$(screen | grep -o -- '--seed [0-9]*' | head -1 | tr -dc 0-9)
  result="Built 14808 first names from 1 and 14900 last names from 40000. Seed $seed: varniko --build --seed $seed makes the same tables"
  mapfile -t foot < <(screen | sed -n "$((menu_rows + 1)),25p" | sed '/./,$!d')
  [ "$(row "$((menu_rows + 1))")" = "" ] || fail "$columns: no blank row under the menu"
  notes=("${foot[@]:0:${#want[@]}}")
  [ "$(printf '%s\n' "${notes[@]}")" = "$(printf '%s\n' "${want[@]}")" ] ||
    fail "$columns: the notes: $(printf '[%s] ' "${notes[@]}")"
  shown=$(printf '%s ' "${foot[@]:${#want[@]}}")
  [ "${shown% }" = "$result" ] || fail "$columns: the result: $(printf "[%s] " "${foot[@]}")"
  for line in "${foot[@]}"; do
    [ "${#line}" -lt "$columns" ] || fail "$columns: a row reaches the last column: $line"
  done
  keys x
  expect_ended 0 "x after four notes on $columns columns"
  for r in $(seq "$((menu_rows + 2))" 25); do
    [ -z "$(row "$r")" ] || fail "$columns: row $r left after X: $(row "$r")"
  done
done

# Stopped and going on (Ctrl-Z, fg): the menu and its rows come again.
if native_only "a stop and going on"; then
  new_game
  dos_lines NAMESF.NEW Maximilian-Alexander
  seq -f 'Name%05g' 1 40000 | sed 's/$/\r/' > NAMESL.NEW
  patterned_shell $SHELL_SIZE
  "$VARNIKO" --build --seed 1 > /dev/null 2>&1
  start_in_terminal
  keys b
  wait_screen 'makes the same tables' || fail "no result line after a later B"
  [ "$(row 22)" = "$cut_note" ] && [ "$(row 23)" = "$reach_note" ] ||
    fail "the notes after a later B: $(row 22) / $(row 23)"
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
  [ "$(row 23)" = "$reach_note" ] || fail "row 23 after a stop: $(row 23)"
  keys x
  expect_ended 0 "x after a stop and going on"
fi

# After L on a list past the lines a draw reaches: the result, wider than
# the pane, goes on over the row above, every word of it as an addition of
# the same names from a file says it.
new_game
dos_lines NAMESF.NEW Adams
seq -f 'Name%05g' 1 40000 | sed 's/$/\r/' > NAMESL.NEW
cp -R . "$work/before"
start_in_terminal
keys l
wait_screen 'Enter Name (leave blank to complete) :' || fail "L did not open name entry"
for name in Zz Zy Name00001; do keys -l "$name"; keys Enter; done
keys Enter
wait_screen 'it holds 40002' || fail "no result line after L: $(screen | tail -3)"
said=$(cd "$work/before" && printf 'Zz\nZy\nName00001\n' | "$VARNIKO" --add-last - 2> /dev/null | tr -d '\r')
[ "${#said}" -ge 80 ] || fail "the result of L fits one row: $said"
[ "$(row 24) $(row 25)" = "$said" ] || fail "result line after L: $(row 24) / $(row 25)"
keys x
expect_ended 0 "x after L"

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
# A Windows console throws away the lines it still holds uncounted.
if native_only "the count of names typed past an entry's 2000"; then
  [ "$(row 24)" = "2000 names taken, the most for one entry: 10 more typed are left out" ] ||
    fail "no note of the names left out: $(screen | tail -4)"
fi
keys x
expect_ended 0 "x after the notes of F"

# Not on a dumb terminal (a Windows console has no TERM).
if native_only "TERM=dumb"; then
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
fi

finish
