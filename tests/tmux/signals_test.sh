#!/usr/bin/env bash
# Ctrl-\ (SIGQUIT) in a real terminal, with the program started from an
# interactive shell as a user would: at the main menu and at a help page's
# pause (both read keys with the terminal in raw mode) and while names are
# typed. The program ends by the signal, the terminal's settings are what
# they were before it started, and no typed name reaches the list.
. "$(dirname "$0")/lib.sh"

# SIGQUIT would dump core in the game folder.
ulimit -c 0

# Starts the interactive shell $1 in a fresh pane and, from it, the
# program, with the terminal's settings recorded before and after it and
# its exit status, in before, after and status.
start_from_shell() {
  rm -f before after status
  # The new session comes first: with none left, the server would exit.
  tm new-session -d -x 80 -y 25 -s next -c "$PWD" \
    "exec env -i PATH='$PATH' HOME='$work' TERM=screen PS1='ready> ' $1 -i"
  tm kill-session -t t 2>/dev/null
  tm rename-session -t next t
  wait_screen 'ready>' || { fail "$1: no prompt"; return 1; }
  keys -l "stty -g > before; '$VARNIKO'; echo \$? > status; stty -g > after"
  keys Enter
  wait_screen 'Selection---===>>>' || { fail "$1: the menu did not come up"; return 1; }
}

# Waits for the screen to show text $1 on at least $2 lines.
wait_lines() {
  local i
  for i in $(seq $patience); do
    [ "$(screen | grep -cF -- "$1")" -ge "$2" ] && return 0
    sleep 0.05
  done
  return 1
}

# Case table: the shell | the place | then steps of three: keys to press
# (tmux key names) | text to wait for | on how many lines.
quit_case() {
  local sh=$1 place=$2
  shift 2
  new_game
  dos_lines namesf.new Ann Cole
  dos_lines namesl.new Smith
  cp namesf.new "$work/f.orig"
  start_from_shell "$sh" || return
  local -a press
  while [ $# -gt 0 ]; do
    read -ra press <<< "$1"
    keys "${press[@]}"
    wait_lines "$2" "$3" || { fail "$sh, $place: did not show: $2"; return; }
    shift 3
  done
  keys 'C-\'
  expect_ended 131 "$sh: Ctrl-\\ $place"
  cmp -s namesf.new "$work/f.orig" || fail "$sh, $place: list changed"
  [ "$(listing)" = "$(printf 'after\nbefore\nnamesf.new\nnamesl.new\nstatus')" ] ||
    fail "$sh, $place: files now: $(listing | tr '\n' ' ')"
}

seen=
for sh in sh dash; do
  path=$(command -v "$sh") || continue
  path=$(readlink -f "$path")
  case " $seen " in *" $path "*) continue ;; esac
  seen="$seen $path"
  quit_case "$sh" "at the main menu"
  quit_case "$sh" "at a help page's pause" \
    '?' 'X) Return To Main Menu' 1 \
    1 'Hit Any Key To Continue' 1
  # (The screen shows no trailing blanks: the prompts without theirs.)
  P='Enter Name (leave blank to complete) :'
  quit_case "$sh" "while typing names" \
    f "$P" 1 \
    'bob Enter' "$P" 2 \
    ann "$P ann" 1
done

finish
