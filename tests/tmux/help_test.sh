#!/usr/bin/env bash
# A documentation page in a real terminal stays until a key is pressed;
# then the documentation menu comes back on a cleared screen.
. "$(dirname "$0")/lib.sh"

new_game
start_in_terminal
keys ?
wait_screen 'X) Return To Main Menu' || fail "no documentation menu"
# Keys that are not choices, F5 (ESC [ 1 5 ~) and Alt+x among them.
screen > shown
# A lone Escape is told from Alt+key by the next byte: F5's ESC.
keys 0 7 9 a F1 M-x M-1 Escape F5 4
wait_screen 'Hit Any Key To Continue' || fail "page 4 did not come up"
previous_was shown 4 || fail "an ignored key changed the documentation menu: $(previous_screen 3)"
[ "$(screen | sed -n 7p)" = "How Can I Undo The Changes?" ] || fail "page 4 title: $(screen | sed -n 5,8p)"
wait_reading || fail "the page did not settle waiting for a key"
screen | grep -q 'Hit Any Key To Continue' || fail "the page did not wait for a key"
screen | grep -q 'Return To Main Menu' && fail "the menu shows under the page"
keys Space
wait_screen 'X) Return To Main Menu' || fail "no documentation menu after the pause"
screen | grep -q 'CD-ROM' && fail "the page was not cleared"
[ "$(screen | sed -n 2p)" = "                VARNIKO V 1.0" ] || fail "banner not on top after the pause"
keys X
wait_screen 'B) Build Files with New Rookie Names' || fail "X did not return to the main menu"
keys X
expect_ended 0 "X after the documentation"

finish
