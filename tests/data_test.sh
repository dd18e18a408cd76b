#!/usr/bin/env bash
# The shipped startup lists, data/NAMESF.NEW and data/NAMESL.NEW: their form
# (counts, byte order, each name once, 1 to 11 letters, DOS text), men's
# first names, and that help page 2 describes them; the first names by year
# of birth, data/firstnames.txt, within its size; and room in the startup
# NAMESL.NEW for 2766 names of the player's with every line drawn. $1 is the
# source tree (default: this one).
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e/lib.sh"
set -o pipefail
src=$(cd "${1:-$here/..}" && pwd) || exit 1

# One failure for each line of $2, if any.
each_fail() {
  local l
  [ -z "$2" ] || while IFS= read -r l; do fail "$1: $l"; done <<<"$2"
}

# The form of one list: name, wanted count. Shows at most five bad lines.
check_list() {
  local list=$1 want=$2 f=$src/data/$1
  if [ ! -s "$f" ]; then
    fail "$list: missing or empty"
    return
  fi
  local bad
  bad=$(awk -v max=11 '
    !/\r$/            { print "line " NR ": no CR LF"; next }
    { n = substr($0, 1, length($0) - 1) }
    n !~ /^[A-Z][a-z]*$/ { print "line " NR ": not a capital and lower-case ASCII letters: " n; next }
    length(n) > max   { print "line " NR ": longer than " max ": " n }
  ' "$f" | head -5)
  each_fail "$list" "$bad"
  [ "$(tail -c 2 "$f" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$list: last line lacks CR LF"
  [ "$(wc -l < "$f")" = "$want" ] || fail "$list: $(wc -l < "$f") lines, wanted $want"
  local names
  names=$(tr -d '\r' < "$f")
  bad=$(sort <<<"$names" | uniq -d | head -5)
  each_fail "$list: repeated" "$bad"
  bad=$(sort -c <<<"$names" 2>&1) || fail "$list: not in byte order: $bad"
}

check_list NAMESF.NEW 3839
# Every line is within the draw's reach (32766 lines), with room for 2766
# names of the player's own.
check_list NAMESL.NEW 30000

has() { grep -qxF "$2"$'\r' "$src/data/$1"; }

# The top-ranked names, and an 11-letter one at the length limit; men's
# names only.
for n in James Michael Christopher; do has NAMESF.NEW "$n" || fail "NAMESF.NEW lacks $n"; done
for n in Mary Patricia Dorothy Jennifer; do has NAMESF.NEW "$n" && fail "NAMESF.NEW holds $n"; done
for n in Smith Johnson Christensen Mcdonald; do has NAMESL.NEW "$n" || fail "NAMESL.NEW lacks $n"; done

size=$(wc -c < "$src/data/firstnames.txt") || fail "data/firstnames.txt missing"
[ "${size:-0}" -gt 0 ] && [ "$size" -le 4000000 ] || fail "data/firstnames.txt: $size bytes, wanted 1 to 4000000"

# --- help page 2 against the lists ------------------------------------------
new_game
run_keys_with '?2 xX'
expect_rc 0 "help page 2"
page=$(out | tr -s ' \t\r\n' ' ')
re='with ([0-9]+) unique first names and ([0-9]+) unique last names'
if [[ $page =~ $re ]]; then
  [ "${BASH_REMATCH[1]}" = "$(wc -l < "$src/data/NAMESF.NEW")" ] ||
    fail "page 2 says ${BASH_REMATCH[1]} first names; NAMESF.NEW has $(wc -l < "$src/data/NAMESF.NEW")"
  # The page counts the Census list the startup last names are the most
  # frequent of; the list stops where the draw's reach does.
  [ "${BASH_REMATCH[2]}" -ge "$(wc -l < "$src/data/NAMESL.NEW")" ] ||
    fail "page 2 says ${BASH_REMATCH[2]} last names, fewer than NAMESL.NEW's $(wc -l < "$src/data/NAMESL.NEW")"
else
  fail "page 2 gives no counts of the startup lists"
fi
for kind in first:NAMESF.NEW last:NAMESL.NEW; do
  re="a (common|given) ${kind%%:*} name such as ([A-Za-z]+)"
  if [[ $page =~ $re ]]; then
    has "${kind#*:}" "${BASH_REMATCH[2]}" ||
      fail "page 2's example ${BASH_REMATCH[2]} is not in ${kind#*:}"
  else
    fail "page 2 gives no example ${kind%%:*} name"
  fi
done

# --- a league's names -----------------------------------------------------------
# Every line of both startup lists can be drawn (no "never drawn" note),
# and over twenty builds (--build --seed 1 to 20) the most common names
# all come up.
new_game
cp "$src/data/NAMESF.NEW" "$src/data/NAMESL.NEW" .
run_opts --check
expect_rc 0 "--check of the startup lists"
grep -q 'never drawn' "$work/out" && fail "a startup line is never drawn: $(grep -m1 'never drawn' "$work/out")"
patterned_shell $SHELL_SIZE
: > "$work/drawn"
for seed in $(seq 20); do
  run_opts --build --seed "$seed"
  expect_rc 0 "--build --seed $seed"
  { "$VARNIKO" --show first; "$VARNIKO" --show last; } >> "$work/drawn"
done
for n in Smith Johnson Williams Jones Brown Davis Miller Wilson James Robert John Michael David William; do
  grep -qx "$n" "$work/drawn" || fail "$n never drawn in twenty builds"
done

# --- room for the player's names ------------------------------------------------
# The startup NAMESL.NEW takes 2766 names more with every line still drawn;
# one more, and the addition says how many are drawn and what names the
# rest.
new_game
cp "$src/data/NAMESF.NEW" "$src/data/NAMESL.NEW" .
awk 'BEGIN { a = "abcdefghijklmnopqrstuvwxyz"
  for (i = 0; i < 2766; i++)
    print "Qz" substr(a, int(i / 676) + 1, 1) substr(a, int(i / 26) % 26 + 1, 1) substr(a, i % 26 + 1, 1) }' > more.txt
run_opts --add-last more.txt
expect_rc 0 "2766 names added to the startup NAMESL.NEW"
out_is $'Added 2766 names to NAMESL.NEW; it holds 32766.\n' || fail "2766 names added: $(out)"
run_opts --check
expect_rc 0 "--check after 2766 names added"
grep -q 'never drawn' "$work/out" && fail "2766 names added: a line is never drawn: $(grep -m1 'never drawn' "$work/out")"
printf 'Zzz\n' > one.txt
run_opts --add-last one.txt
out_is $'Added 1 name to NAMESL.NEW; it holds 32767: the game draws from 31231 of them; varniko --check names the lines never drawn.\n' ||
  fail "one name past the room: $(out)"

finish
