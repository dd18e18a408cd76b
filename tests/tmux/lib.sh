# Shared by the terminal tests: the program in a real terminal (a tmux
# pane of 80x25), typed at with send-keys and read with capture-pane.
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

sock="varniko-test-$$"
tm() { tmux -L "$sock" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

# Starts the program in the current folder inside a shell that records
# the terminal settings before and after it, and its exit status, in
# before, after and status. The program runs under the locale
# TERMINAL_LC_ALL when that is set, else under LC_ALL, and with TERM set to
# TERMINAL_TERM when that is set, in a pane TERMINAL_COLUMNS wide (80
# unless set).
start_in_terminal() {
  rm -f before after status
  cat > "$work/wrap.sh" <<WRAP
trap 'true' INT
stty -g > before
printf 'junk on the screen\\n'
LC_ALL=${TERMINAL_LC_ALL:-$LC_ALL} ${TERMINAL_TERM:+TERM=$TERMINAL_TERM} "$VARNIKO"
echo \$? > status
stty -g > after
exec sleep 600
WRAP
  # A second session keeps the server up while the old one goes: a new
  # session must not meet a server that is just exiting.
  tm has-session -t keep 2>/dev/null || tm new-session -d -s keep "sleep 600"
  tm kill-session -t t 2>/dev/null
  tm new-session -d -x "${TERMINAL_COLUMNS:-80}" -y 25 -s t "sh $work/wrap.sh"
  wait_screen 'Selection---===>>>' || fail "the menu did not come up"
}

screen() { tm capture-pane -p -t t 2>/dev/null; }

# How many rounds of 50 ms a wait takes before it gives up: 60 s, so that
# a loaded machine or a sanitized build never makes a wait run out; a
# wait that succeeds ends at once.
patience=1200

# Waits for the screen to show text $1, as one block (lines and all).
wait_screen() {
  local i
  for i in $(seq $patience); do
    screen | file_has "$1" /dev/stdin && return 0
    sleep 0.05
  done
  return 1
}

# Waits for a file to appear.
wait_file() {
  local i
  for i in $(seq $patience); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

keys() { tm send-keys -t t "$@" 2>/dev/null; }

# The screen as it was before the program last cleared it, without blank
# lines: a clear pushes the screen into the pane's history. Sending
# ignored keys and then one that clears the screen, and comparing this
# with the screen before, shows that the ignored keys changed nothing,
# without waiting a fixed time.
previous_screen() { tm capture-pane -p -S -50 -E -1 -t t 2>/dev/null | grep -v '^$' | tail -n "$1"; }
# Whether the screen before the last clear was the one saved in file $1
# with only key $2 echoed at its end.
previous_was() {
  local want
  want=$(grep -v '^$' "$1" | sed "\$s/\$/$2/")
  [ "$(previous_screen "$(printf '%s\n' "$want" | wc -l)")" = "$want" ]
}

# Waits until the program sleeps reading the terminal (it has nothing left
# to do but wait for a key). The program is the child of the pane's shell:
# other tests' runs of it at the same time are not looked at.
wait_reading() {
  local i pid pane
  pane=$(tm display-message -p -t t '#{pane_pid}' 2>/dev/null)
  [ -n "$pane" ] || return 1
  for i in $(seq $patience); do
    # The pane's shell may run the wrapper itself or as its child.
    pid=$(pgrep -x "$(basename "$VARNIKO")" -P "$pane,$(pgrep -d, -P "$pane")")
    [ -n "$pid" ] && [ "$(cat "/proc/$pid/wchan" 2>/dev/null)" = wait_woken ] && return 0
    sleep 0.05
  done
  return 1
}

# The exit status after Ctrl-C: ended by SIGINT; on Windows by the console's
# control event (STATUS_CONTROL_C_EXIT, whose low byte Wine passes on).
if [ -n "${VARNIKO_WINE:-}" ]; then CTRL_C_STATUS=58; else CTRL_C_STATUS=130; fi

# Checks that the program has ended with status $1 after $2 and left the
# terminal's settings as they were before it started.
expect_ended() {
  wait_file status || { fail "$2 did not end the program"; return; }
  [ "$(cat status)" = "$1" ] || fail "exit status after $2: $(cat status), wanted $1"
  wait_file after
  cmp -s before after || fail "terminal settings differ after $2"
}
