#!/usr/bin/env bash
# Letters beyond ASCII: typed names (here through a pipe, each line read
# by its own bytes) stored in the list's own encoding, and lists in UTF-8
# or in code page 437 built into the same 437 records.
. "$(dirname "$0")/lib.sh"
export LC_ALL=C.UTF-8

dupe_old=$'\nDuplicate Addition Found, Not Adding Extra Entry'

# Writes, or checks that a file holds exactly, the lines given as printf
# formats, each ending in CR LF.
crlf_lines() { local l; for l in "$@"; do printf "$l\r\n"; done; }
file_is() {
  local f=$1
  shift
  cmp -s "$f" <(crlf_lines "$@")
}

# --- typed into a new list: stored in code page 437, in byte order ----------
new_game
run_keys 'FJos\xc3\xa9\nPe\xc3\xb1a\nCastellano\xc3\xa9\nM\xc3\xbcller\n\nX'
expect_rc 0 "new list"
file_is namesf.new 'Castellano\x82' 'Jos\x82' 'M\x81ller' 'Pe\xa4a' ||
  fail "typed into a new list: $(od -c namesf.new)"

# --- the same names into each kind of list -----------------------------------
# José, Peña, Łukasz, Dvořák, and Müller with a combining mark.
typed='Jos\xc3\xa9\nPe\xc3\xb1a\n\xc5\x81ukasz\nDvo\xc5\x99\xc3\xa1k\nMu\xcc\x88ller\n'
new_game
crlf_lines Adams 'Zo\x89' > namesl.new
run_keys "L$typed\nX"
expect_rc 0 "DOS list"
file_is namesl.new Adams 'Dvor\xa0k' 'Jos\x82' Lukasz 'M\x81ller' 'Pe\xa4a' 'Zo\x89' ||
  fail "typed into a DOS list: $(od -c namesl.new)"

new_game
crlf_lines '\xef\xbb\xbfAdams' 'Zo\xc3\xab' > namesl.new
run_keys "L$typed\nX"
expect_rc 0 "UTF-8 list"
# As typed, the mark included; the byte-order mark stays first.
file_is namesl.new '\xef\xbb\xbfAdams' 'Dvo\xc5\x99\xc3\xa1k' 'Jos\xc3\xa9' \
  'Mu\xcc\x88ller' 'Pe\xc3\xb1a' 'Zo\xc3\xab' '\xc5\x81ukasz' ||
  fail "typed into a UTF-8 list: $(od -c namesl.new)"

# --- 437 bytes typed (a DOS pipe) into a UTF-8 list become UTF-8 -------------
new_game
crlf_lines Adams 'Zo\xc3\xab' > namesf.new
run_keys 'FJos\x82\nzo\x89\n\nX'
expect_rc 0 "437 into UTF-8"
out_is "$MENU"F$'\nAdding First Names\n'"$P$P$P$dupe_old$MENU"$'X\n' ||
  fail "437 into UTF-8 dialogue: $(out_quiet | tail -c 300)"
file_is namesf.new Adams 'Jos\xc3\xa9' 'Zo\xc3\xab' ||
  fail "437 typed into a UTF-8 list: $(od -c namesf.new)"

# --- what is counted and refused: the game's characters ---------------------
# 11 letters beyond ASCII, and Castellanoé (12 bytes), are accepted; 12
# letters are too many; a snowman and a lone combining mark cannot be shown;
# NEL (U+0085) is a control character.
new_game
eleven='\xc3\x91\xc3\xba\xc3\xb1\xc3\xa9\xc3\xa8\xc3\xaa\xc3\xab\xc3\xa0\xc3\xa2\xc3\xa4\xc3\xb6'
run_keys "F${eleven}\n${eleven}x\nAnn\xe2\x98\x83\n\xcc\x81Ann\nCastellano\xc3\xa9\nAnn\xc2\x85\n\nX"
expect_rc 0 "refusals"
out_is "$MENU"F$'\nAdding First Names\n'"${P}${P}Invalid Name, limited to 12 characters!${P}Invalid Name, the game can't show it!${P}Invalid Name, the game can't show it!${P}${P}Invalid Name, control characters are not allowed!${P}"$'\nGenerating new namesf.new file!!!'"$MENU"$'X\n' ||
  fail "refusal dialogue: $(out_quiet | tail -c 400)"
file_is namesf.new 'Castellano\x82' '\xa5\xa3\xa4\x82\x8a\x88\x89\x85\x83\x84\x94' ||
  fail "after refusals: $(od -c namesf.new)"

# --- a UTF-8 list builds as the same names in code page 437 ----------------
# First names with the byte-order mark; last names as macOS saves them
# (LF, letters and their combining marks apart), one of 23 letters in 38
# bytes: still one piece, and one record.
utf8_lists() {
  crlf_lines '\xef\xbb\xbfJos\xc3\xa9' 'Zo\xc3\xab' '\xc5\x81ukasz' 'Dvo\xc5\x99\xc3\xa1k' > NAMESF.NEW
  printf 'N\xcc\x83andu\xcc\x81n\xcc\x83on\xcc\x83 \xc3\x91and\xc3\xban\xcc\x83o\xc3\xb1 \xc3\x91and\xc3\xba\nMu\xcc\x88ller\nCastellanoe\xcc\x81\n' > NAMESL.NEW
}
cp437_lists() {
  crlf_lines 'Jos\x82' 'Zo\x89' Lukasz 'Dvor\xa0k' > NAMESF.NEW
  crlf_lines '\xa5and\xa3\xa4o\xa4 \xa5and\xa3\xa4o\xa4 \xa5and\xa3' 'M\x81ller' 'Castellano\x82' > NAMESL.NEW
}
# Both built from one seed, so that the draws are the same whatever the
# clock says.
built() {
  new_game
  "$1"
  patterned_shell "$SHELL_SIZE"
  run_opts --build --seed 1
  expect_rc 0 "build from $1"
  cp SHELL.VOL "$work/$1.vol"
}
built utf8_lists
built cp437_lists
cmp -s "$work/utf8_lists.vol" "$work/cp437_lists.vol" ||
  fail "a UTF-8 list builds other tables than its names in 437"
for k in 0 1 2 3; do
  r=$(record "$work/utf8_lists.vol" $FIRST_AT $FIRST_W $k)
  case $r in
    $'Jos\x82'* | $'Zo\x89'* | Lukasz* | $'Dvor\xa0k'*) ;;
    *) fail "first-name record $k: $(printf '%s' "$r" | od -c)" ;;
  esac
done

# --- --show: the game's characters as the screen shows them -----------------
# UTF-8 under a UTF-8 locale; elsewhere (another locale, and a pipe on
# Windows) the game's bytes as they are.
show_first_line() {
  LC_ALL=$1 "$VARNIKO" --show first 2> /dev/null | head -1 | tr -d '\r\n' | od -An -c | tr -s ' \n' ' '
}
cp "$work/cp437_lists.vol" SHELL.VOL
want_bytes=$(printf 'Jos\202' | od -An -c | tr -s ' \n' ' ')
case $(record SHELL.VOL $FIRST_AT $FIRST_W 0) in
  $'Jos\x82'*)
    [ "$(LC_ALL=C show_first_line C)" = "$want_bytes" ] ||
      fail "--show under C: $(show_first_line C)"
    if native_only "--show under a UTF-8 locale (POSIX locales)"; then
      [ "$(show_first_line C.UTF-8)" = "$(printf 'Jos\303\251' | od -An -c | tr -s ' \n' ' ')" ] ||
        fail "--show under C.UTF-8: $(show_first_line C.UTF-8)"
    fi ;;
  *) fail "--show: the first record is not José" ;;
esac

# --- only a name beyond ASCII reads the list's start to tell its encoding --

# (the list's opens counted: the checks before and after typing, the
# merge, and for a name beyond ASCII one more)
if native_only "opens of the list counted by strace" && command -v strace > /dev/null; then
  opens() {
    new_game
    crlf_lines Adams 'Zo\xc3\xab' > namesf.new
    printf "F$1\n\nX" | strace -f -e trace=open,openat -o "$work/trace" "$VARNIKO" > /dev/null 2>&1
    grep -c 'namesf\.new"' "$work/trace"
  }
  ascii=$(opens Baker) beyond=$(opens 'Jos\xc3\xa9')
  [ "$beyond" = $((ascii + 1)) ] ||
    fail "opens of the list: $ascii for an ASCII name, $beyond for José"
fi

finish
