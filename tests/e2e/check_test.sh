#!/usr/bin/env bash
# varniko --check: each line of the lists that the build would not take as
# it reads, as FILE:LINE: message, a summary for each list and a line for a
# leftover working.new; exit 0, 1 or 255; nothing written, nothing locked.
. "$(dirname "$0")/lib.sh"

src=$(cd "$(dirname "$0")/../.." && pwd)

# Runs --check in the current folder, input from the null device, and
# fails when it changed anything there (the lock file included).
check_run() {
  local before
  before=$(ls -lA --time-style=full-iso; md5sum * 2>/dev/null)
  "$VARNIKO" --check > "$work/out" 2> "$work/err" < /dev/null
  echo $? > "$work/rc"
  sanitizer_quiet "--check"
  [ "$(ls -lA --time-style=full-iso; md5sum * 2>/dev/null)" = "$before" ] ||
    fail "--check changed the folder: $(ls -A)"
  [ -e varniko.lck ] && fail "--check made varniko.lck"
}

# --- a list with a fault of each kind ------------------------------------------
new_game
printf 'Ann\r\nBo\tb\r\nMaximilian-Alexander von Hohenberg\r\n\r\nMaximilianusx\r\n   \r\nZed' > NAMESF.NEW
cp "$src/data/NAMESL.NEW" .
check_run
expect_rc 1 "a list with faults"
out_is 'NAMESF.NEW:2: control character "\x09" at character 3
NAMESF.NEW:3: 34 characters, too long for one name: the build makes 2 names of it, "Maximilian-A" and " Hohenberg"
NAMESF.NEW:4: blank line: the game gets a blank name
NAMESF.NEW:5: 13 characters, more than the 12 a first name holds: the game gets "Maximilianus"
NAMESF.NEW:6: blanks only: the game gets a blank name
NAMESF.NEW:7: no line end: the build never draws this line
NAMESF.NEW: 7 names, 0 repeated; 6 lines to look at
NAMESL.NEW: 30000 names, 0 repeated; nothing to look at
' || fail "a list with faults: $(out)"
[ -s "$work/err" ] && fail "a list with faults: standard error: $(cat "$work/err")"

# The build makes of it exactly the records the check named, and no Zed.
patterned_shell $SHELL_SIZE
run_keys BX
expect_rc 0 "the build of the list with faults"
got=$(tail -c +$((FIRST_AT + 1)) SHELL.VOL | head -c $((FIRST_N * FIRST_W)) |
  tr '\0\t' '.^' | fold -b -w $FIRST_W | sort -u | tr '\n' '|')
[ "$got" = '   .........| Hohenberg..|............|Ann.........|Bo^b........|Maximilian-A|Maximilianus|' ] ||
  fail "the build's first names: $got"

# Line ends of CR alone among LF lines: each such line is named, and the
# list is to be looked at (an addition refuses it).
new_game
printf 'Ann\rBob\rCy\r\nDan\r\nEd\rFay\r\n' > NAMESF.NEW
dos_lines NAMESL.NEW Smith
check_run
expect_rc 1 "CR alone among LF lines"
out_is 'NAMESF.NEW:1: a line end of CR alone, which reading joins to the next line: the build drops the CR and reads "AnnBobCy"
NAMESF.NEW:3: a line end of CR alone, which reading joins to the next line: the build drops the CR and reads "EdFay"
NAMESF.NEW: 3 names, 0 repeated; 2 lines to look at
NAMESL.NEW: 1 name, 0 repeated; nothing to look at
' || fail "CR alone among LF lines: $(out)"

# Names the draw never reaches (a list longer than 32,766 names) are notes:
# each line holding one named, the names counted in the summary, no fault,
# and the closing line never says "nothing to look at". The names are
# counted as the build counts them, 24 characters a piece, so that
# --check and the build's result tell the same reach.
new_game
seq -f 'Name%05g' 1 57480 | sed 's/$/\r/' > NAMESL.NEW
dos_lines NAMESF.NEW Ann
check_run
expect_rc 0 "a list of 57480 lines"
[ "$(grep -c ': never drawn: the game draws from 32768 of the list'"'"'s 57480 names$' "$work/out")" = 24712 ] ||
  fail "a list of 57480 lines: $(grep -c 'never drawn' "$work/out") lines never drawn"
expect_out_has 'NAMESL.NEW: 57480 names, 0 repeated, 24712 never drawn; no fault, but 24712 lines hold names never drawn' "a list of 57480 lines"
grep -q '^NAMESL.NEW: .*nothing to look at' "$work/out" && fail "a list of 57480 lines: $(grep '^NAMESL.NEW: ' "$work/out")"
grep -q '^NAMESL.NEW:2: ' "$work/out" && fail "a list of 57480 lines: line 2 noted"
grep -q '^NAMESL.NEW:3: never drawn' "$work/out" || fail "a list of 57480 lines: line 3 not noted"

# 20,000 lines of 30 characters: 40,000 names, two a line, one in five
# never drawn, though every line has a name drawn.
new_game
for i in $(seq 1 20000); do printf 'F%029d\n' "$i"; done > NAMESF.NEW
dos_lines NAMESL.NEW Smith
check_run
expect_out_has 'NAMESF.NEW: 40000 names, 0 repeated, 7232 never drawn;' "lines of two names"
[ "$(grep -c ': never drawn (1 of its 2 names): the game draws from 32768 of the list'"'"'s 40000 names$' "$work/out")" = 7232 ] ||
  fail "lines of two names: $(grep -c 'never drawn' "$work/out") lines noted"
patterned_shell $SHELL_SIZE
run_opts --build --seed 1
expect_in <(cat "$work/out" "$work/err") output "32768 of 40000 first names can be drawn: varniko --check" "lines of two names: the build"

# --- clean lists ---------------------------------------------------------------
# The startup lists, and lists in lower case, named as they are on disk.
new_game
cp "$src/data/NAMESF.NEW" "$src/data/NAMESL.NEW" .
check_run
expect_rc 0 "the startup lists"
out_is 'NAMESF.NEW: 3839 names, 0 repeated; nothing to look at
NAMESL.NEW: 30000 names, 0 repeated; nothing to look at
' || fail "the startup lists: $(out)"
[ -s "$work/err" ] && fail "the startup lists: standard error: $(cat "$work/err")"

new_game
dos_lines namesf.new Ann Ann Bob
dos_lines namesl.new Smith
check_run
expect_rc 0 "clean lists in lower case"
out_is 'namesf.new: 3 names, 1 repeated; nothing to look at
namesl.new: 1 name, 0 repeated; nothing to look at
' || fail "clean lists in lower case: $(out)"

# --- lists that cannot be read ---------------------------------------------------
new_game
dos_lines namesf.new Ann
check_run
expect_rc 255 "a missing list"
expect_out_has "namesf.new: 1 name, 0 repeated; nothing to look at" "a missing list"
expect_err_has "varniko: NAMESL.NEW: No such file or directory" "a missing list"

new_game
mkdir namesf.new
dos_lines namesl.new Smith
check_run
expect_rc 255 "a folder for a list"
expect_err_has "varniko: namesf.new: " "a folder for a list"
expect_out_has "namesl.new: 1 name" "a folder for a list"

# An empty list gives the build nothing to draw.
new_game
: > namesf.new
dos_lines namesl.new Smith
check_run
expect_rc 1 "an empty list"
expect_out_has "namesf.new: no name the build can draw (B stops at this list)" "an empty list"

# --- a leftover working.new ------------------------------------------------------
new_game
dos_lines namesf.new Ann
dos_lines namesl.new Smith
cp namesf.new working.new
check_run
expect_rc 1 "a leftover working.new"
out_is 'working.new:1: left by an interrupted addition; the next run of VARNIKO puts it right
namesf.new: 1 name, 0 repeated; nothing to look at
namesl.new: 1 name, 0 repeated; nothing to look at
' || fail "a leftover working.new: $(out)"

# Beside a list that is a link into another folder; the other list
# missing. (Wine shows no POSIX links.)
if native_only "a leftover beside a linked list"; then
  new_game
  mkdir other
  dos_lines other/namesl.new Smith
  ln -s other/namesl.new namesl.new
  dos_lines other/working.new Ann
  check_run
  expect_rc 255 "a leftover beside a linked list"
  expect_out_has "other/working.new:1: left by an interrupted addition" "a leftover beside a linked list"
  expect_err_has "varniko: NAMESF.NEW: No such file or directory" "a leftover beside a linked list"
fi

# A report the reader stops reading (a pipe closed, as by "| head"): the
# reader has what it wanted; quietly, 0, on every system (on Windows the C
# runtime calls a closed pipe EINVAL). A full disk is an error: 255.
new_game
yes $'Abcdefghijklmnopqrstuvwxyz\r' | head -50000 > namesf.new
dos_lines namesl.new Smith
"$VARNIKO" --check 2> "$work/err" | head -1 > /dev/null
status=${PIPESTATUS[0]}
[ "$status" = 0 ] || fail "--check into a closed pipe: status $status"
[ -s "$work/err" ] && fail "--check into a closed pipe: $(cat "$work/err")"
"$VARNIKO" --check > /dev/full 2> "$work/err"
status=$?
[ "$status" = 255 ] || fail "--check to a full device: status $status"
expect_err_has "varniko: standard output: No space left on device" "--check to a full device"

# --- bounded memory ------------------------------------------------------------
# A 30 MB line and a million lines past the cap take no more memory than
# a short list (under Wine, the time measures Wine's own).
if [ -z "${VARNIKO_SANITIZED:-}" ] && native_only "peak memory"; then
  new_game
  head -c 30000000 /dev/zero | tr '\0' x > namesf.new
  printf '\r\n' >> namesf.new
  yes Smith | head -1000000 | sed 's/$/\r/' > namesl.new
  /usr/bin/time -f %M -o "$work/peak" "$VARNIKO" --check > "$work/out" 2> "$work/err"
  echo $? > "$work/rc"
  expect_rc 1 "a long line and many lines"
  expect_out_has "namesf.new:1: 30000000 characters, too long for one name: the build makes 1250001 names of it" "a long line"
  expect_out_has "namesl.new:65501: the build reads 65500 names: this line and the 934499 lines after it are never drawn" "many lines"
  check_peak "--check of a 30 MB line and a million lines"
fi

finish
