#!/usr/bin/env bash
# Lines out of the ordinary: typed lines ending in CR LF, and lines far
# too long to hold in memory, typed or in a list, with memory kept flat.
. "$(dirname "$0")/lib.sh"

# --- typed lines ending in CR LF --------------------------------------------
# The CR is no part of the name: an 11-byte name with it is accepted, a
# 12-byte one refused, a CR inside a name is a control byte, and a lone
# CR is a blank line.
new_game
dos_lines namesf.new Zed
run_keys 'Fann\r\nbob\r\nabcdefghijk\r\nabcdefghijkl\r\nc\rd\r\n\r\nX'
expect_rc 0 "CR LF typing"
out_is "$MENU"F$'\nAdding First Names\n'"$P$P$P${P}Invalid Name, limited to 12 characters!${P}Invalid Name, control characters are not allowed!${P}$MENU"$'X\n' ||
  fail "CR LF dialogue: $(out_quiet | tail -c 400 | od -c | head -20)"
cmp -s namesf.new <(printf 'Abcdefghijk\r\nAnn\r\nBob\r\nZed\r\n') || fail "CR LF names: $(od -c namesf.new)"

# --- lines too long to hold: memory stays flat -----------------------------

# A typed line of 1 GB, from a generator: refused as too long.
new_game
dos_lines namesf.new Zed
{ printf F; head -c 1000000000 /dev/zero | tr '\0' a; printf '\n\nX'; } |
  /usr/bin/time -f %M -o "$work/peak" "$VARNIKO" > "$work/out" 2> "$work/err"
echo $? > "$work/rc"
sanitizer_quiet "1 GB typed line"
expect_rc 0 "1 GB typed line"
check_peak "1 GB typed line"
out_is "$MENU"F$'\nAdding First Names\n'"${P}Invalid Name, limited to 12 characters!${P}$MENU"$'X\n' ||
  fail "1 GB typed line: dialogue $(out_quiet | tail -c 300)"
cmp -s namesf.new <(printf 'Zed\r\n') || fail "1 GB typed line: list changed"

# A list holding a line of 100 MB: kept byte for byte, with typed names
# on either side of it, one of them its prefix.
new_game
long() { head -c 100000000 /dev/zero | tr '\0' M; }
{ printf 'Aaa\r\n'; long; printf '\r\nZed\r\n'; } > namesf.new
measured 'FMMMMMMMMMMM\nmmmm\nzzz\n\nX'
expect_rc 0 "100 MB line merge"
check_peak "100 MB line merge"
{ printf 'Aaa\r\nMMMMMMMMMMM\r\n'; long; printf '\r\nMmmm\r\nZed\r\nZzz\r\n'; } | cmp - namesf.new > "$work/cmp" 2>&1 ||
  fail "100 MB line merge: $(cat "$work/cmp"), start $(head -c 20 namesf.new | od -An -c)"
[ "$(listing)" = namesf.new ] || fail "100 MB line merge: left behind: $(listing)"

finish
