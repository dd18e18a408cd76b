#!/usr/bin/env bash
# Typing a name in a real terminal: the banner, an ignored arrow key at
# the menu, then a name echoed as typed, line editing, stored with its
# capital; letters beyond ASCII under a UTF-8 locale and under the C
# locale; Ctrl-C at the name prompt cancelling the entry; Ctrl-C held
# while a list is merged.
. "$(dirname "$0")/lib.sh"

new_game
dos_lines NAMESL.NEW Adams Cole

start_in_terminal
[ "$(screen | sed -n 2p)" = "                VARNIKO V 1.0" ] || fail "banner line: $(screen | sed -n 2p)"
# An arrow key at the menu is ignored: the screen stays as it was.
screen > shown
keys Up
sleep 0.3
screen | cmp -s - shown || fail "an arrow key changed the menu: $(screen | tail -3)"
keys f
wait_screen 'Adding First Names' || fail "F did not open name entry"
# The first screen line is blank, then the heading: no banner.
[ "$(screen | sed -n 2p)" = "Adding First Names" ] || fail "entry screen: $(screen | head -3)"
wait_screen 'Enter Name (leave blank to complete) :' || fail "no prompt"
keys -l 'smithx'
keys BSpace Enter
wait_screen 'Enter Name (leave blank to complete) : smith' || fail "typed name not echoed: $(screen)"
keys Enter
wait_screen 'Selection---===>>>' || fail "menu not back after the entry"
keys x
expect_ended 0 "x after name entry"
cmp -s namesf.new <(printf 'Smith\r\n') || fail "stored: $(od -c namesf.new 2>&1)"

# Typed under a UTF-8 locale, the player's letters: stored in code page
# 437 in a new list, in byte order.
new_game
TERMINAL_LC_ALL=C.UTF-8 start_in_terminal
keys f
wait_screen 'Enter Name (leave blank to complete) :' || fail "no prompt for José"
for name in José Peña Castellanoé Müller; do keys -l "$name"; keys Enter; done
keys Enter
wait_screen 'Selection---===>>>' || fail "menu not back after José: $(screen)"
keys x
expect_ended 0 "x after José"
cmp -s namesf.new <(printf 'Castellano\x82\r\nJos\x82\r\nM\x81ller\r\nPe\xa4a\r\n') ||
  fail "typed under a UTF-8 locale: $(od -c namesf.new 2>&1)"

# Under a locale that names no character set (C, POSIX), bytes that are
# UTF-8 are read as UTF-8, and others as code page 437.
if native_only "the C locale of a POSIX terminal"; then
  for locale in C POSIX; do
    new_game
    TERMINAL_LC_ALL=$locale start_in_terminal
    keys f
    wait_screen 'Enter Name (leave blank to complete) :' || fail "no prompt under $locale"
    keys -l 'Frédérique'
    keys Enter
    keys -l $'Jos\x82'
    keys Enter Enter
    wait_screen 'Selection---===>>>' || fail "menu not back under $locale: $(screen)"
    keys x
    expect_ended 0 "x under $locale"
    cmp -s namesf.new <(printf 'Fr\x82d\x82rique\r\nJos\x82\r\n') ||
      fail "typed under the $locale locale: $(od -c namesf.new 2>&1)"
  done
fi

# Ctrl-C at the name prompt: the names typed are not added, one line says
# so, and the menu comes back; Ctrl-C there then ends the program.
# Case table: the names typed before Ctrl-C | what is half typed | the
# line that says so.
# Waits for the screen to show the name prompt on $1 lines.
wait_prompts() {
  local i
  for i in $(seq $patience); do
    [ "$(screen | grep -c 'Enter Name (leave blank to complete) :')" -ge "$1" ] && return 0
    sleep 0.05
  done
  return 1
}
ctrl_c_case() {
  local typed=$1 half=$2 said=$3 name
  new_game
  dos_lines namesf.new Ann Cole
  cp namesf.new "$work/f.orig"
  start_in_terminal
  keys f
  wait_screen 'Enter Name (leave blank to complete) :' || fail "Ctrl-C, $said: no prompt"
  local prompts=1
  for name in $typed; do
    keys -l "$name"
    keys Enter
    prompts=$((prompts + 1))
  done
  # Every name typed has been read: its next prompt shows.
  wait_prompts $prompts || fail "Ctrl-C, $said: not read: $(screen)"
  [ -n "$half" ] && keys -l "$half"
  wait_screen "Enter Name (leave blank to complete) : $half" ||
    fail "Ctrl-C, $said: not typed: $(screen)"
  keys C-c
  wait_screen "$said" || fail "Ctrl-C did not say: $said: $(screen)"
  wait_screen 'Selection---===>>>' || fail "Ctrl-C, $said: no menu"
  cmp -s namesf.new "$work/f.orig" || fail "Ctrl-C, $said: list changed: $(od -c namesf.new)"
  [ "$(listing)" = "$(printf 'before\nnamesf.new')" ] ||
    fail "Ctrl-C, $said: files now: $(listing | tr '\n' ' ')"
  # The menu reads keys again: Ctrl-C there ends the program as before.
  keys C-c
  expect_ended "$CTRL_C_STATUS" "Ctrl-C at the menu after a cancelled entry"
  cmp -s namesf.new "$work/f.orig" || fail "Ctrl-C, $said: list changed at the end"
}
ctrl_c_case 'bob dan' '' 'Not added: the 2 names typed (Ctrl-C)'
ctrl_c_case 'bob' 'da' 'Not added: the 1 name typed (Ctrl-C)'
ctrl_c_case '' 'bo' 'Nothing added: no name was typed (Ctrl-C)'

# Ctrl-C while a long list is merged takes effect once the list is whole.
new_game
seq 3000000 | sed 's/^/N/' > namesf.new
start_in_terminal
keys f
wait_screen 'Enter Name (leave blank to complete) :' || fail "no prompt before the merge"
keys -l zzz
keys Enter Enter
for i in $(seq $((patience * 10))); do [ -e working.new ] || [ -s status ] && break; sleep 0.005; done
keys C-c
expect_ended "$CTRL_C_STATUS" "Ctrl-C during a merge"
[ -e working.new ] && fail "working.new left after Ctrl-C"
[ "$(wc -l < namesf.new)" = 3000001 ] || fail "list not whole after Ctrl-C: $(wc -l < namesf.new) lines"
[ "$(tail -1 namesf.new)" = $'Zzz\r' ] || fail "the entry was not merged before Ctrl-C took effect"

finish
