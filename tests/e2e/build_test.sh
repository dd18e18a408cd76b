#!/usr/bin/env bash
# The build (choice B) through the real program: what it writes into
# SHELL.VOL, what it leaves alone, and what it says.
. "$(dirname "$0")/lib.sh"

# --- the whole dialogue of a build, verbatim -------------------------------
new_game
dos_lines namesf.new Ann Bob Cy
dos_lines namesl.new Smith Jones
patterned_shell 700000
cp SHELL.VOL orig
run_keys 'BX'
expect_rc 0 "build"
want="$MENU"B"$BANNER"$'\n\nSelecting and Sorting First Names...\n\rWriting New First Names...\n\nSelecting and Sorting Last Names...\n\rWriting New Last Names...\n'"$MENU"$'X\n'
out_is "$want" || fail "build dialogue differs: $(out_quiet | od -c | tail -8)"
[ "$(grep -o $'\r[0-9.]*% complete' "$work/out" | wc -l)" = $((FIRST_N + LAST_N)) ] ||
  fail "one progress line per position"
grep -qF $'\r0.00% complete\r0.01% complete' "$work/out" || fail "progress starts at 0.00"
grep -qF $'\r99.99% complete\rWriting New First Names' "$work/out" || fail "first progress ends at 99.99"
grep -qF $'\r99.99% complete\rWriting New Last Names' "$work/out" || fail "last progress ends at 99.99"
# The one line on standard error: the folder's first build keeps the
# tables as they were in rookies.bak.
[ "$(cat "$work/err")" = "varniko: the name tables as they were before this first build are kept in rookies.bak; to put them back: varniko --restore" ] ||
  fail "first build's standard error: $(cat "$work/err")"

# --- the tables ---------------------------------------------------------------
same_range SHELL.VOL orig 0 $FIRST_AT || fail "bytes before the first table changed"
same_range SHELL.VOL orig $((FIRST_AT + FIRST_N * FIRST_W)) 26 || fail "gap between tables changed"
same_range SHELL.VOL orig $((LAST_AT + LAST_N * LAST_W)) $((700000 - SHELL_SIZE)) ||
  fail "bytes after the last table changed"
[ "$(stat -c %s SHELL.VOL)" = 700000 ] || fail "SHELL.VOL changed length"

# Every record is one of the names, records ascend, and each name is drawn.
dd if=SHELL.VOL bs=1 skip=$FIRST_AT count=$((FIRST_N * FIRST_W)) 2>/dev/null |
  fold -b -w $FIRST_W | tr '\0' '.' > firsts
# fold ends every record but the last with a line feed: one record a line.
echo >> firsts
[ "$(wc -l < firsts)" = $FIRST_N ] || fail "first table: $(wc -l < firsts) records, wanted $FIRST_N"
sort -c firsts 2>/dev/null || fail "first-name records are not in file order"
[ "$(sort -u firsts | tr '\n' ' ')" = "Ann......... Bob......... Cy.......... " ] ||
  fail "first-name records: $(sort -u firsts | tr '\n' ' ')"
dd if=SHELL.VOL bs=1 skip=$LAST_AT count=$((LAST_N * LAST_W)) 2>/dev/null |
  fold -b -w $LAST_W | tr '\0' '.' > lasts
echo >> lasts
[ "$(wc -l < lasts)" = $LAST_N ] || fail "last table: $(wc -l < lasts) records, wanted $LAST_N"
# File order is Smith then Jones: line 1 before line 2.
[ "$(uniq lasts | tr '\n' ' ')" = "Smith......... Jones......... " ] ||
  fail "last-name records: $(uniq lasts | tr '\n' ' ')"

# --- same second, same files: the same tables; lower case keys work ----------
cp SHELL.VOL first_run
run_keys 'bx'
expect_rc 0 "second build"
[ -s "$work/err" ] && fail "second build wrote to standard error: $(cat "$work/err")"
if [ -z "${VARNIKO_SANITIZED:-}" ]; then
  cmp -s SHELL.VOL first_run || fail "two builds in the same second differ"
fi
printf 'Ann\r\nBob\r\nCy\r\n' | cmp -s - namesf.new || fail "the build changed NAMESF.NEW"

# --- edge files: single name, long names, blank line, short SHELL.VOL ----------
new_game
printf 'Bartholomewzz\r\n' > namesf.new         # 13 characters: cut to 12
printf 'Abcdefghijklmno\n' > namesl.new         # 15 characters: cut to 14
head -c 1000 /dev/zero > SHELL.VOL              # shorter than the tables
run_keys 'BX'
expect_rc 0 "edge build"
[ "$(stat -c %s SHELL.VOL)" = $SHELL_SIZE ] || fail "short SHELL.VOL not extended to $SHELL_SIZE"
[ "$(record SHELL.VOL $FIRST_AT $FIRST_W 0)" = Bartholomewz ] || fail "13-char first name not cut to 12"
[ "$(record SHELL.VOL $FIRST_AT $FIRST_W $((FIRST_N - 1)))" = Bartholomewz ] ||
  fail "a single line does not fill the first-name table"
[ "$(record SHELL.VOL $LAST_AT $LAST_W $((LAST_N - 1)))" = Abcdefghijklmn ] ||
  fail "15-char last name not cut to 14"
[ "$(bytes SHELL.VOL 1000 1000)" = "$(printf '%02000d' 0)" ] || fail "extension is not zero bytes"

new_game
printf '\n' > namesf.new
printf 'Al\nBo' > namesl.new   # the unfinished last line is never used
patterned_shell $SHELL_SIZE
run_keys 'BX'
expect_rc 0 "blank-line build"
[ "$(bytes SHELL.VOL $FIRST_AT $((FIRST_N * FIRST_W)) | tr -d 0)" = "" ] ||
  fail "a blank line must give zero records"
[ "$(record SHELL.VOL $LAST_AT $LAST_W 7)" = Al............ ] || fail "unfinished last line was used"

# --- files found ignoring case, and the cap message -----------------------------
new_game
seq 70000 | sed 's/^/N/' > NAMESF.NEW
dos_lines NameSL.New Smith
patterned_shell $SHELL_SIZE
mv SHELL.VOL Shell.Vol
run_keys 'BX'
expect_rc 0 "capitals build"
[ -e shell.vol ] && fail "a lower-case SHELL.VOL was created"
[ "$(record Shell.Vol $LAST_AT $LAST_W 0)" = Smith......... ] || fail "Shell.Vol not written"
expect_out_has $'\n\nSelecting and Sorting First Names...\n\nMaximum quantity of first names reached at 65500, surplus ignored...\n\r0.00% complete' \
  "cap message after the first Selecting line"
[ "$(grep -c 'Maximum quantity' "$work/out")" = 1 ] || fail "cap message more than once"
seq 70000 > NameSL.New
run_keys 'BX'
expect_out_has $'\nMaximum quantity of last names reached at 65500, surplus ignored...\n\nSelecting and Sorting Last Names...\n' \
  "last-name cap message before the Selecting line"
top=$(dd if=Shell.Vol bs=1 skip=$FIRST_AT count=$((FIRST_N * FIRST_W)) 2>/dev/null |
  tr -s '\0' '\n' | sed 's/^N//' | sort -n | tail -1)
[ "$top" -le 65500 ] && [ "$top" -gt 60000 ] || fail "first names drawn up to N$top, not to the cap"

# --- keys from a pipe: one byte a key; ignored keys; end of input ------------
# (Multi-byte keys of a terminal are tested under tmux.)
new_game
run_keys 'a1\n\033[\xc3\xa9zX'
expect_rc 0 "ignored keys"
out_is "$MENU"$'X\n' || fail "ignored keys changed the menu: $(out | od -c | tail -5)"
run_keys ''
expect_rc 0 "end of input at the menu"
out_is "$MENU"$'\n' || fail "end of input is not like X"

# --- the notes of B on standard error, whatever standard output is --------------
# Each note of the result line, those the build says as it goes and those it
# leaves to the menu, is a line of standard error, once; standard output, a
# pipe, gets no result line.
new_game
dos_lines NAMESF.NEW Maximilian-Alexander
seq -f 'Name%05g' 1 40000 | sed 's/$/\r/' > NAMESL.NEW
patterned_shell 600000
run_keys 'BX'
expect_rc 0 "a build with four notes"
for note in "SHELL.VOL holds 600000 bytes, fewer than the game's 679342" \
  "the name tables as they were before this first build are kept in rookies.bak" \
  "1 line cut: varniko --check" \
  "32768 of 40000 last names can be drawn: varniko --check"; do
  [ "$(grep -c -F "varniko: $note" "$work/err")" = 1 ] ||
    fail "standard error does not say once: $note: $(cat "$work/err")"
done
[ "$(wc -l < "$work/err")" = 4 ] || fail "standard error says a note twice: $(cat "$work/err")"
grep -q 'Built 14808\|Seed' "$work/out" && fail "a result line on a pipe"

finish
