#!/usr/bin/env bash
# Commands for batches: --build [--seed N] builds without the menu, the
# same tables for the same lists and seed; --add-first and --add-last
# merge the names of a file as typed names would be, within the record
# width, with the refused lines named.
. "$(dirname "$0")/lib.sh"

# --- --build ----------------------------------------------------------------
new_game
dos_lines namesf.new Ann Bob Cy Maximilian-Alexander
dos_lines namesl.new Smith Jones
patterned_shell $SHELL_SIZE
run_opts --build --seed 1234
expect_rc 0 "--build --seed 1234"
out_is $'Built 14808 first names from 4 and 14900 last names from 2.\nSeed: 1234\n1 line cut: varniko --check\n' ||
  fail "--build prints: $(cat "$work/out")"
grep -q $'\033\\|complete\\|VARNIKO V' "$work/out" && fail "--build printed the banner, progress or an escape"
cp SHELL.VOL "$work/seeded"

# The note counts the names longer than their record: 12 characters fit a
# first name, 14 a last name. Case table: first name | last name | note.
while IFS='|' read -r first last note; do
  new_game
  dos_lines namesf.new "$first"
  dos_lines namesl.new "$last"
  patterned_shell $SHELL_SIZE
  run_opts --build --seed 1
  expect_rc 0 "--build of $first and $last"
  if [ -n "$note" ]; then
    expect_out_has "$note: varniko --check" "--build of $first and $last"
  else
    grep -q cut "$work/out" && fail "--build of $first and $last: $(cat "$work/out")"
  fi
done <<'CASES'
Bartholomewz|Abcdefghijklmn|
Bartholomewzz|Abcdefghijklmn|1 line cut
Bartholomewz|Abcdefghijklmno|1 line cut
Bartholomewzz|Abcdefghijklmno|2 lines cut
CASES
new_game
dos_lines namesf.new Ann Bob Cy Maximilian-Alexander
dos_lines namesl.new Smith Jones
patterned_shell $SHELL_SIZE
cp "$work/seeded" SHELL.VOL

# The menu's B with the clock at a second whose low 16 bits are 1234
# (1767245010) draws the same tables.
if [ -z "${VARNIKO_SANITIZED:-}" ]; then
  patterned_shell $SHELL_SIZE
  printf BX | faketime -f '2026-01-01 05:23:30' "$VARNIKO" > /dev/null 2>&1
  cmp -s SHELL.VOL "$work/seeded" || fail "--seed 1234 and the clock's 1234 draw other tables"
fi
# The same seed again gives the same bytes; another seed, others; without
# --seed the clock's is said.
patterned_shell $SHELL_SIZE
run_opts --seed=1234 --build
cmp -s SHELL.VOL "$work/seeded" || fail "--seed 1234 twice: other tables"
run_opts --build --seed 4321
expect_out_has "Seed: 4321" "--seed 4321"
cmp -s SHELL.VOL "$work/seeded" && fail "--seed 4321 drew the tables of 1234"
frozen_build() { frozen "$VARNIKO" --build; }
run_keys_with '' frozen_build
expect_rc 0 "--build on the clock"
[ -n "${VARNIKO_SANITIZED:-}" ] || expect_out_has "Seed: $(( $(date -d '2026-01-01 00:00:00 UTC' +%s) & 0xFFFF ))" "--build on the clock"
# Its fatal cases are B's.
rm namesl.new
run_opts --build
expect_rc 255 "--build without NAMESL.NEW"
expect_out_has $'\nCan\'t open NAMESL.NEW source file\n' "--build without NAMESL.NEW"

# --- --add-first / --add-last -------------------------------------------------
# A file of names, LF or CR LF, UTF-8 or code page 437: capitalised,
# repeats and names the list has dropped, blanks and control characters
# refused, as long as the record (12 for first names).
new_game
dos_lines namesf.new Adams Cole
printf 'zed\nadams\r\nbaker\n\n  \nbaker\nabcdefghijkl\nabcdefghijklm\nb\tad\nJos\xc3\xa9\nPe\xa4a\n' > in.txt
run_opts --add-first in.txt
expect_rc 0 "--add-first"
out_is $'Added 5 names to NAMESF.NEW (2 already there, 3 refused); it holds 7.\n' ||
  fail "--add-first summary: $(cat "$work/out")"
[ "$(cat "$work/err")" = "in.txt:5: blank names are not allowed
in.txt:8: longer than its record of 12 characters
in.txt:9: control characters are not allowed" ] || fail "--add-first refusals: $(cat "$work/err")"
cmp -s namesf.new <(printf '%s\r\n' Abcdefghijkl Adams Baker Cole $'Jos\x82' $'Pe\xa4a' Zed) ||
  fail "--add-first list: $(od -c namesf.new | head -5)"

# From standard input, into a list that is not there yet; 14 for last names.
rm -f namesl.new
printf 'abcdefghijklmn\nsmith\nabcdefghijklmno\n' |
  "$VARNIKO" --add-last - > "$work/out" 2> "$work/err"
[ $? = 0 ] || fail "--add-last -: $(cat "$work/err")"
out_is $'Added 2 names to NAMESL.NEW (1 refused); it holds 2.\n' || fail "--add-last - summary: $(cat "$work/out")"
expect_err_has "(standard input):3: longer than its record of 14 characters" "--add-last -"
cmp -s namesl.new <(printf '%s\r\n' Abcdefghijklmn Smith) || fail "--add-last list: $(od -c namesl.new | head)"

# A file that cannot be read: 255, the list untouched.
cp namesf.new "$work/f"
run_opts --add-first nothing.txt
expect_rc 255 "--add-first of a missing file"
expect_err_has "nothing.txt: No such file or directory" "--add-first of a missing file"
cmp -s namesf.new "$work/f" || fail "a refused --add-first changed the list"

# The file's own text rules: a byte-order mark is one only at its first
# byte, a Ctrl-Z ends its text (said when it cuts text off). Case table:
# the file's bytes (printf format) | the list afterwards | what standard
# error has, if anything.
while IFS='|' read -r bytes want err; do
  new_game
  dos_lines namesf.new Cole
  printf "$bytes" > in.txt
  run_opts --add-first in.txt
  expect_rc 0 "--add-first of $bytes"
  cmp -s namesf.new <(printf "$want") ||
    fail "--add-first of $bytes: list $(od -c namesf.new | head -3)"
  if [ -n "$err" ]; then
    expect_err_has "$err" "--add-first of $bytes"
  else
    [ -s "$work/err" ] && fail "--add-first of $bytes: $(cat "$work/err")"
  fi
done <<'CASES'
\357\273\277bob\ndan\n|Bob\r\nCole\r\nDan\r\n|
bob\r\ndan\032zed\r\n|Bob\r\nCole\r\nDan\r\n|in.txt:2: text after a Ctrl-Z is not read
bob\r\n\032\r\n|Bob\r\nCole\r\n|
bob\r\r\ndan\r|Bob\r\nCole\r\nDan\r\n|
CASES

# Line ends of CR alone, which reading as a list joins: the file is refused
# whole, FILE:LINE named, the list untouched, from a file and from
# standard input alike. Case table: the file's bytes (printf format) | the
# line named.
while IFS='|' read -r bytes line; do
  new_game
  dos_lines namesf.new Cole
  cp namesf.new "$work/f"
  printf "$bytes" > in.txt
  for from in in.txt -; do
    "$VARNIKO" --add-first "$from" < in.txt > "$work/out" 2> "$work/err"
    echo $? > "$work/rc"
    shown=$from
    [ "$from" = - ] && shown="(standard input)"
    expect_rc 255 "--add-first $from of $bytes"
    expect_out_has "Can't add names: $shown ends its lines with CR alone" "--add-first $from of $bytes"
    expect_err_has "$shown:$line: a CR inside the line: the build drops it" \
      "--add-first $from of $bytes"
    cmp -s namesf.new "$work/f" || fail "--add-first $from of $bytes changed the list"
  done
done <<'CASES'
Al\rBo\rCy\r|1
Al\r|1
ann\nbob\r\nAl\rBo\ncy\n|3
CASES

# Any stream that reads: a pipe by name, a FIFO, a character device.
new_game
dos_lines namesf.new Cole
run_opts --add-first <(printf 'bob\ndan\n')
expect_rc 0 "--add-first of a pipe by name"
cmp -s namesf.new <(printf 'Bob\r\nCole\r\nDan\r\n') || fail "--add-first of a pipe by name: $(od -c namesf.new | head -3)"
mkfifo "$work/fifo"
printf 'zed\n' > "$work/fifo" &
run_opts --add-first "$work/fifo"
wait
expect_rc 0 "--add-first of a FIFO"
cmp -s namesf.new <(printf 'Bob\r\nCole\r\nDan\r\nZed\r\n') || fail "--add-first of a FIFO: $(od -c namesf.new | head -3)"
run_opts --add-first /dev/null
expect_rc 0 "--add-first of /dev/null"
mkdir adir
run_opts --add-first adir
expect_rc 255 "--add-first of a folder"
expect_err_has "adir: Is a directory" "--add-first of a folder"

# An addition that takes a list past the 32766 lines a draw reaches says
# how many of them the game draws from and what names the lines left out;
# one that stays within says nothing of it.
new_game
seq -f 'Name%05g' 1 32765 | sed 's/$/\r/' > namesl.new
printf 'Zed\n' > one.txt
run_opts --add-last one.txt
out_is $'Added 1 name to NAMESL.NEW; it holds 32766.\n' || fail "--add-last to 32766: $(cat "$work/out")"
printf 'Zoe\nZyx\n' > two.txt
run_opts --add-last two.txt
out_is $'Added 2 names to NAMESL.NEW; it holds 32768: the game draws from 32767 of them; varniko --check names the lines never drawn.\n' ||
  fail "--add-last past 32766: $(cat "$work/out")"

# --- many names, little memory ------------------------------------------------
# 300,000 names (with repeats) into a list of 50,000, with runs written
# out to scratch files: the merge is the sorted union, and no scratch file
# is left behind.
new_game
seq -f 'N%06g' 1 2 100000 | sed 's/$/\r/' > namesf.new
{ seq -f 'n%06g' 2 2 300000; seq -f 'n%06g' 1 1 100000; } > many.txt
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
run_opts --add-first many.txt
expect_rc 0 "300,000 names"
want=$({ seq -f 'N%06g' 1 1 100000; seq -f 'N%06g' 100002 2 300000; } | wc -l)
[ "$(wc -l < namesf.new)" = "$want" ] || fail "300,000 names: $(wc -l < namesf.new) lines, wanted $want"
sort -c namesf.new || fail "300,000 names: the list is not in order"
[ -z "$(ls -A "$TMPDIR")" ] || fail "scratch files left: $(ls "$TMPDIR")"

finish
