#!/usr/bin/env bash
# Adding names (choices F and L) through the real program: the dialogue,
# the merged files, and that no name is ever lost.
. "$(dirname "$0")/lib.sh"

dupe_new=$'\nDuplicate Addition Found, Removing Extra Entry'
dupe_old=$'\nDuplicate Addition Found, Not Adding Extra Entry'

# Whether a file holds exactly the given lines, as DOS text.
file_is() {
  local f=$1
  shift
  cmp -s "$f" <(for l in "$@"; do printf '%s\r\n' "$l"; done)
}

# --- an example merge, with the whole dialogue -----------------------------
new_game
dos_lines NAMESF.NEW Adams Baker Cole
run_keys 'Fbell\nbaker\n\nX'
expect_rc 0 "merge"
out_is "$MENU"F$'\nAdding First Names\n'"$P$P$P$dupe_old$MENU"$'X\n' ||
  fail "merge dialogue: $(out | od -c | sed -n 30,40p)"
file_is NAMESF.NEW Adams Baker Bell Cole || fail "merged file: $(od -c NAMESF.NEW)"
[ -e namesf.new ] && fail "the list's spelling was not kept"
[ -e working.new ] && fail "working.new left behind"

# --- no list yet: the notice, repeats typed, capitals, lower-case keys -------
new_game
run_keys 'lsmith\nann\nsmith\no'"'"'neil\n mcx\n\nx'
expect_rc 0 "new list"
out_is "$MENU"l$'\nAdding Last Names\n'"$P$P$P$P$P$P$dupe_new"$'\nGenerating new namesl.new file!!!'"$MENU"$'x\n' ||
  fail "new list dialogue: $(out_quiet | tail -c 300 | od -c | head)"
file_is namesl.new ' mcx' Ann "O'neil" Smith || fail "new list: $(od -c namesl.new)"

# --- refused names: too long, control bytes, blanks; the next prompt follows -
new_game
dos_lines namesf.new Zed
run_keys 'Fabcdefghijk\nabcdefghijkl\nbo\033[Db\nx\tz\n  \n\n\nX'
expect_rc 0 "refusals"
out_is "$MENU"F$'\nAdding First Names\n'"${P}${P}Invalid Name, limited to 12 characters!${P}Invalid Name, control characters are not allowed!${P}Invalid Name, control characters are not allowed!${P}Invalid Name, blank names are not allowed!${P}$MENU"$'X\n' ||

  fail "refusal dialogue: $(out_quiet | tail -c 400)"
file_is namesf.new Abcdefghijk Zed || fail "after refusals: $(od -c namesf.new)"

# --- blanks after a typed name are dropped, before the length check --------
# The dialogue's bytes stay those of names typed without them; standard
# error names each name that changed. A leading blank stays; a line of
# blanks only is still a blank name, not the end of the entry.
new_game
dos_lines namesf.new Zed
blanks200=$(printf '%200s' '')
run_keys "Fqann "$'\nQann\nbob   \r\n   \n lead \nabcdefghijk \nabcdefghijkl \n'"x$blanks200"$'\n\nX'
expect_rc 0 "trailing blanks"
out_is "$MENU"F$'\nAdding First Names\n'"$P$P$P${P}Invalid Name, blank names are not allowed!$P$P${P}Invalid Name, limited to 12 characters!$P$P$dupe_new$MENU"$'X\n' ||
  fail "trailing blanks dialogue: $(out_quiet | tail -c 400 | od -c)"
file_is namesf.new ' lead' Abcdefghijk Bob Qann X Zed || fail "trailing blanks stored: $(od -c namesf.new)"
for said in 'Qann is taken without the 1 blank typed after it' \
  'Bob is taken without the 3 blanks typed after it' \
  ' lead is taken without the 1 blank typed after it' \
  'Abcdefghijk is taken without the 1 blank typed after it' \
  'X is taken without the 200 blanks typed after it'; do
  expect_err_has "varniko: $said"$'\n' "trailing blanks"
done
[ "$(grep -c 'typed after it' "$work/err")" = 5 ] || fail "trailing blanks: told $(cat "$work/err")"

# --- nothing typed: the list is rewritten with CR LF; bytes kept -------------
new_game
printf 'Adams\nBaker\r\nCole\nZ\xc3\xa9\x00t\nlast' > namesf.new
cp namesf.new before
run_keys 'F\nX'
expect_rc 0 "empty entry"
cmp -s namesf.new <(printf 'Adams\r\nBaker\r\nCole\r\nZ\xc3\xa9\x00t\r\nlast\r\n') ||
  fail "rewrite: $(od -c namesf.new)"

# --- a long old line stays whole; end of input ends entry and merges --------
new_game
long="$(printf 'A%.0s' $(seq 59))ZZZZZ"   # read in 59-byte pieces, B would split it
dos_lines namesf.new "$long"
run_keys 'Fb\n'
expect_rc 0 "end of input during entry"
file_is namesf.new "$long" B || fail "long old line broken: $(cat namesf.new)"

# --- 2000 names end entry at once ---------------------------------------------
new_game
{ printf 'L'; for i in $(seq 2001); do printf 'Q%04d\n' "$i"; done; printf 'X'; } > keys
frozen "$VARNIKO" < keys > "$work/out" 2>&1
[ $? = 0 ] || fail "2000 names"
[ "$(grep -o 'Enter Name' "$work/out" | wc -l)" = 2000 ] || fail "prompts for 2000 names: $(grep -o 'Enter Name' "$work/out" | wc -l)"
[ "$(wc -l < namesl.new)" = 2000 ] || fail "2000 names stored: $(wc -l < namesl.new)"
grep -q Q2001 namesl.new && fail "the 2001st name was stored"

# --- a leftover working.new, the one missing list: put back first -----------
new_game
dos_lines namesf.new Adams
dos_lines working.new Baker
cp working.new b
run_keys 'Fcole\n\nX'
expect_rc 0 "leftover working.new"
expect_err_has "varniko: put working.new back as namesl.new: an addition to it was stopped midway" \
  "leftover working.new put back"
cmp -s b namesl.new || fail "leftover working.new not put back as namesl.new"
file_is namesf.new Adams Cole || fail "addition after the leftover: $(cat namesf.new)"
[ -e working.new ] && fail "working.new left behind"

# --- a read-only list is refused before anything is typed ----------------
# (no write permission at all, which Windows shows as its read-only
# attribute; refused even where the user's rights would let it be written)
new_game
dos_lines namesf.new Adams
chmod 444 namesf.new
cp -p namesf.new ro
run_keys 'Fcole\n\nX'
expect_rc 255 "read-only list"
expect_out_has $'\nCan\'t add names: NAMESF.NEW can\'t be written\n' "read-only list"
grep -qF "$P" "$work/out" && fail "read-only list: a prompt was shown"
cmp -s namesf.new ro && [ "$(stat -c %a namesf.new)" = 444 ] || fail "read-only list changed"
[ -e working.new ] || [ -e working.tmp ] && fail "read-only list: working files left"
chmod 644 namesf.new

# --- a signal during the merge is held until the list is whole --------------

# (SIGTERM: a background job of a script has SIGINT ignored; all three
# signals are held alike.)
if native_only "SIGTERM held during a merge (POSIX signals)"; then
  new_game
  seq 3000000 | sed 's/^/N/' > namesf.new
  cp namesf.new old
  printf 'Fzzz\n\nX' > keys
  "$VARNIKO" < keys > "$work/out" 2>&1 &
  pid=$!
  until [ -e working.new ] || ! kill -0 $pid 2>/dev/null; do :; done
  kill -TERM $pid 2>/dev/null
  wait $pid
  status=$?
  [ -e working.new ] && fail "working.new left after SIGTERM"
  [ "$(wc -l < namesf.new)" = 3000001 ] || fail "list not whole after SIGTERM: $(wc -l < namesf.new) lines"
  [ "$(tail -1 namesf.new)" = $'Zzz\r' ] || fail "the entry was not merged before SIGTERM took effect"
  [ $status = 143 ] || fail "SIGTERM during the merge: status $status, wanted 143"
fi

finish
