#!/usr/bin/env bash
# The main menu in a real terminal: a cleared screen, ignored keys, and
# the terminal's settings after every way out.
. "$(dirname "$0")/lib.sh"

new_game
dos_lines namesf.new Ann Bob
dos_lines namesl.new Smith
head -c $SHELL_SIZE /dev/zero > SHELL.VOL

# The banner heads a cleared screen.
start_in_terminal
screen > shown
[ "$(sed -n 1p shown)" = "" ] || fail "first line not blank: $(sed -n 1p shown)"
[ "$(sed -n 2p shown)" = "                VARNIKO V 1.0" ] || fail "banner line: $(sed -n 2p shown)"
grep -q junk shown && fail "the screen was not cleared"
[ "$(sed -n 13p shown)" = "Selection---===>>>" ] || fail "selection line: $(sed -n 13p shown)"

# Ignored keys, including ones that send several bytes holding accepted
# letters (F5: ESC [ 1 5 ~; Alt+x: ESC x), change nothing on the screen.
keys a 1 Enter Escape F5 Up M-x M-b ?
wait_screen 'X) Return To Main Menu' || fail "? after ignored keys: no documentation menu"
previous_was shown '?' || fail "an ignored key changed the screen: $(previous_screen 3)"
[ "$(md5sum < SHELL.VOL)" = "$(head -c $SHELL_SIZE /dev/zero | md5sum)" ] || fail "an ignored key started a build"
keys X
wait_screen 'B) Build Files with New Rookie Names' || fail "X did not return to the main menu"

keys x
expect_ended 0 x
screen | grep -q '^Selection---===>>>x$' || fail "x not echoed"

# Ctrl-C at the menu: ended by the signal, the terminal restored.
start_in_terminal
keys C-c
expect_ended 130 Ctrl-C

# After a build the menu is back at once, on a cleared screen.
start_in_terminal
keys b
for i in $(seq $patience); do
  [ "$(screen | grep -c 'Selection---===>>>')" = 1 ] && screen | grep -q 'Selection---===>>>$' &&
    ! screen | grep -q 'Writing New' && break
  sleep 0.05
done
screen | grep -q 'Writing New' && fail "build messages left on the screen"
[ "$(screen | sed -n 2p)" = "                VARNIKO V 1.0" ] || fail "banner not on top after a build"
# Ctrl-D at the menu ends the program like X.
keys C-d
expect_ended 0 "Ctrl-D after a build"

finish
