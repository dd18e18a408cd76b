#!/usr/bin/env bash
# Signals and limits during the merge of a million-line list: the ending
# signals are held until the list is whole, SIGPIPE and SIGXFSZ are
# ignored, a file size limit fails the write and leaves the list as it
# was, and a closed output pipe ends the program in bounded time.
. "$(dirname "$0")/lib.sh"

# The signals SIGQUIT and SIGXFSZ would dump core by default.
ulimit -c 0

# --- signals during the merge of a million-line list ----------------------
# Each signal is sent once working.new is there, and counts only when
# working.new is still there after it: the merge was then under way.
# SIGPIPE and SIGXFSZ are ignored; the ending signals wait until the list
# is whole and then end the program by that signal.
new_game
seq 1000000 | sed 's/^/N/; s/$/\r/' > "$work/old"
{ cat "$work/old"; printf 'Zzz\r\n'; } > "$work/merged"
printf 'Fzzz\n\nX' > "$work/keys"
signal_case() {
  local sig=$1 want=$2 try status during=0
  for try in 1 2 3 4 5; do
    rm -f working.new working.tmp
    cp "$work/old" namesf.new
    # A script's background job starts with SIGINT and SIGQUIT ignored;
    # and until the exec, a signal would run this script's exit trap.
    ( trap - EXIT; exec env --default-signal=INT,QUIT "$VARNIKO" ) \
      < "$work/keys" > "$work/out" 2> "$work/err" &
    local pid=$! deadline=$((SECONDS + 30))
    until [ -e working.new ] || ! kill -0 $pid 2>/dev/null || [ $SECONDS -gt $deadline ]; do :; done
    kill -"$sig" $pid 2>/dev/null
    [ -e working.new ] && during=1
    wait $pid 2>/dev/null
    status=$?
    sanitizer_quiet "SIG$sig"
    [ $during = 1 ] && break
  done
  [ $during = 1 ] || fail "SIG$sig: never sent during a merge"
  [ $status = "$want" ] || fail "SIG$sig during the merge: status $status, wanted $want"
  cmp -s namesf.new "$work/merged" || fail "SIG$sig: list not merged and whole: $(wc -l < namesf.new) lines"
  [ -e working.new ] || [ -e working.tmp ] && fail "SIG$sig: working files left"
}
signal_case PIPE 0
signal_case XFSZ 0
signal_case QUIT 131
signal_case INT 130
signal_case HUP 129

# A file size limit below the new list's size: the write fails, the old
# list stays.
cp "$work/old" namesf.new
( ulimit -f $(( $(stat -c %s namesf.new) / 1024 / 2 )); exec "$VARNIKO" ) \
  < "$work/keys" > "$work/out" 2> "$work/err"
echo $? > "$work/rc"
sanitizer_quiet "file size limit"
expect_rc 255 "file size limit"
expect_out_has $'\nCan\'t write namesf.new; it is left as it was\n' "file size limit"
expect_err_has "working.tmp: File too large" "file size limit"
cmp -s namesf.new "$work/old" || fail "file size limit: list not old and whole"
[ "$(listing)" = namesf.new ] || fail "file size limit: left behind: $(listing)"

# A closed output pipe (the reader is gone before the keys come): the
# program ends in bounded time and not by SIGPIPE; the list is whole.
cp "$work/old" namesf.new
{ sleep 0.3; printf 'Fzzz\n\nX'; } | timeout 120 "$VARNIKO" 2> "$work/err" | true
status=${PIPESTATUS[1]}
sanitizer_quiet "closed output pipe"
[ "$status" = 0 ] || [ "$status" = 255 ] || fail "closed output pipe: status $status"
cmp -s namesf.new "$work/old" || cmp -s namesf.new "$work/merged" ||
  fail "closed output pipe: list neither old nor merged"
[ "$(listing)" = namesf.new ] || fail "closed output pipe: left behind: $(listing)"

finish
