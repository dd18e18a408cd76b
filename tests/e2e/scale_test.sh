#!/usr/bin/env bash
# Large and malformed names files: every operation ends in bounded time with
# the right result; the build reads no further than it needs, and the
# merge streams: peak memory stays under 8 MiB whatever the file's size.
. "$(dirname "$0")/lib.sh"

# Fails when a command takes more than s seconds of processor time (user
# and system, of the processes it waited for): bounded work, whatever else
# loads the machine. A run that hangs waiting meets ctest's timeout.
# cpu_seconds VAR: those seconds so far, into VAR. Counted by this shell,
# not in a subshell, whose count starts at 0.
cpu_seconds() {
  times > "$work/times"
  printf -v "$1" %s "$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, y, /[ms]/)
                                      print u[1] * 60 + u[2] + y[1] * 60 + y[2] }' "$work/times")"
}
within() {
  local s=$1 t0 t1
  shift
  cpu_seconds t0
  "$@"
  cpu_seconds t1
  awk -v t0="$t0" -v t1="$t1" -v s="$s" 'BEGIN { exit !(t1 - t0 <= s) }' ||
    fail "took over ${s}s of processor time ($(awk -v t0="$t0" -v t1="$t1" 'BEGIN { print t1 - t0 }') s): $*"
}

# --- 100 MB lists: the build stops at the cap, the merge streams ------------
new_game
yes $'Abcdefghijk\r' | head -n 7692308 > namesf.new   # 100 MB
cp namesf.new namesl.new
patterned_shell $SHELL_SIZE
within 20 measured 'BX'
expect_rc 0 "100 MB build"
check_peak "100 MB build"
[ "$(record SHELL.VOL $LAST_AT $LAST_W 0)" = Abcdefghijk... ] || fail "100 MB build records"

# The build reads only as far as the 65500th line: read the bytes it took
# from /proc while it waits at the menu afterwards.
if [ -r /proc/self/io ]; then
  mkfifo keys
  "$VARNIKO" < keys > "$work/out" 2>&1 &
  pid=$!
  exec 3> keys
  printf 'B' >&3
  for i in $(seq 200); do
    grep -q 'Writing New Last Names' "$work/out" && break
    sleep 0.05
  done
  sleep 0.2
  read_bytes=$(awk '/^rchar/ { print $2 }' /proc/$pid/io 2>/dev/null)
  printf 'X' >&3
  exec 3>&-
  wait $pid
  # Two lists, each read twice up to line 65500 (13 bytes a line), plus
  # buffering: well under 8 MB, against 200 MB of files.
  [ -n "$read_bytes" ] && [ "$read_bytes" -lt 8000000 ] || fail "the build read ${read_bytes:-?} bytes"
  echo "100 MB build: read $read_bytes bytes"
  rm keys
fi

cp namesf.new before
within 30 measured 'Faaa\nzzz\n\nX'
expect_rc 0 "100 MB merge"
check_peak "100 MB merge"
[ "$(head -c 12 namesf.new)" = $'Aaa\r\nAbcdefg' ] || fail "100 MB merge: start"
[ "$(tail -c 5 namesf.new | od -An -c | tr -d ' ')" = 'Zzz\r\n' ] || fail "100 MB merge: end"
[ "$(wc -c < namesf.new)" = $(( $(wc -c < before) + 10 )) ] || fail "100 MB merge: size"
rm -f before

# --- lines of 1 MB ------------------------------------------------------------
new_game
for i in 1 2 3; do head -c 1000000 /dev/zero | tr '\0' "$i"; printf '\r\n'; done > namesf.new
cp namesf.new namesl.new
cp namesf.new before
patterned_shell $SHELL_SIZE
within 20 measured 'BX'
expect_rc 0 "1 MB lines build"
check_peak "1 MB lines build"
[ "$(record SHELL.VOL $FIRST_AT $FIRST_W 0)" = 111111111111 ] || fail "1 MB lines record"
within 20 measured 'F2\n\nX'
expect_rc 0 "1 MB lines merge"
check_peak "1 MB lines merge"
{ head -c 1000000 /dev/zero | tr '\0' 1; printf '\r\n2\r\n'; tail -c +1000003 before; } | cmp -s - namesf.new ||
  fail "1 MB lines not kept whole"

# --- malformed files: garbage, no line end, only CRs, only Ctrl-Z -----------
# Case table: name | how the file is made | build status | the merge's
# refusal, or nothing when the merge keeps the text.
malformed() {
  local name=$1 make=$2 build_rc=$3 refusal=${4:-}
  new_game
  eval "$make" > namesf.new
  dos_lines namesl.new Smith
  patterned_shell $SHELL_SIZE
  within 20 measured 'BX'
  expect_rc "$build_rc" "$name: build"
  if [ -n "$refusal" ]; then
    # Text the merge would drop: refused before a name is asked for, and
    # the list is left as it is.
    cp namesf.new want
    within 20 measured 'Fbob\n\nX'
    expect_rc 255 "$name: merge"
    expect_out_has "$refusal" "$name: merge"
    grep -qF "$P" "$work/out" && fail "$name: a prompt was shown"
    cmp -s namesf.new want || fail "$name: the refused merge changed the list"
    return
  fi
  # The merge keeps the file's text: CRs dropped, a line end added at the
  # end, every line end CR LF.
  perl -0777 -ne 's/\r//g; s/\x1a[\r\n]*\z//s; $_ .= "\n" if length && !/\n\z/; s/\n/\r\n/g; print' \
    namesf.new > want
  within 20 measured 'F\nX'
  expect_rc 0 "$name: merge"
  cmp -s namesf.new want || fail "$name: merge changed the text"
}
after_z=$'\nCan\'t add names: text after a Ctrl-Z in NAMESF.NEW would be lost\n'
cr_only=$'\nCan\'t add names: NAMESF.NEW ends its lines with CR alone\n'
# Random bytes: the first fault that reading meets, a line end of CR
# alone on the first line, before any Ctrl-Z.
malformed garbage "perl -e 'srand(7); print chr(int(rand(256))) for 1 .. 2000000'" 0 "$cr_only"
malformed "no line end" "head -c 10000000 /dev/zero | tr '\\0' a" 0
malformed "only CRs" "head -c 1000000 /dev/zero | tr '\\0' '\\r'" 255 "$cr_only"
malformed "only Ctrl-Z" "head -c 1000000 /dev/zero | tr '\\0' '\\032'" 255 "$after_z"
malformed "empty" "true" 255
malformed "Ctrl-Z midway" "printf 'Ann\\r\\nBob\\r\\n\\032Cy\\r\\n'" 0 "$after_z"
malformed "Ctrl-Z at the end" "printf 'Ann\\r\\nBob\\r\\n\\032\\r\\n'" 0
malformed "CR-only lines" "printf 'Ann\\rBob\\rCy\\rDave\\r'" 255 "$cr_only"
# A line end of CR alone among LF lines: reading would join Ann, Bob and
# Cy, so the addition refuses (the build takes AnnBobCy and Dan).
malformed "CR alone among LF lines" "printf 'Ann\\rBob\\rCy\\r\\nDan\\r\\n'" 0 "$cr_only"
# CRs before the line feed only: no line is joined, nothing refused.
malformed "CRs before the LF" "printf 'Ann\\r\\r\\nBob\\r\\n'" 0
# A last line of 24 characters (or 48) without a line end is drawn as one
# name (two): the line end an addition gives it would add a blank one, so
# the addition refuses, before a Ctrl-Z too; at 25 it gets its line end.
open_whole=$'\nCan\'t add names: NAMESF.NEW ends in a line that a line end would give a blank name\n'
malformed "24 characters, no line end" "printf 'Ann\\r\\nBobbybobbybobbybobbybobb'" 0 "$open_whole"
malformed "48 characters before a Ctrl-Z" "printf 'Ann\\r\\n%048d\\032\\r\\n' 0" 0 "$open_whole"
malformed "25 characters, no line end" "printf 'Ann\\r\\nBobbybobbybobbybobbybobby'" 0
# An addition from a file says where and why, and changes nothing.
new_game
printf 'Ann\r\nBobbybobbybobbybobbybobb' > namesf.new
cp namesf.new want
printf 'Zed\n' > "$work/add"
run_opts --add-first "$work/add"
expect_rc 255 "24 characters, no line end: --add-first"
expect_err_has "namesf.new:2: no line end after a multiple of 24 characters: with the line end an addition gives it, the build would make one more name of it, a blank one; shorten the line" \
  "24 characters, no line end: --add-first"
cmp -s namesf.new want || fail "24 characters, no line end: --add-first changed the list"


finish
