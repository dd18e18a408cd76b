#!/usr/bin/env bash
# The Windows zip: made by CPack from the cross build ($1) in a folder of
# its own ($2); its name and files, DOS text where a Windows user reads
# it, a program that needs no DLL beside it, and the program run from the
# unpacked zip in a game folder. VARNIKO runs varniko.exe under Wine.
. "$(dirname "$0")/../e2e/lib.sh"
build=${1:?cross build folder} out=${2:?folder for the zip}
src=$(dirname "$0")/../..

rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" > "$out/cpack.log" 2>&1 ||
  { fail "cpack: $(tail -5 "$out/cpack.log")"; finish; }
version=$("$VARNIKO" --version | sed -n 's/^varniko //p')
zip=$out/varniko-$version-win64.zip
[ -f "$zip" ] || { fail "no $zip: $(ls "$out")"; finish; }

# At the top the program, the documents and copies of the startup lists
# for the game's folder; the startup lists and the data of --make-lists in
# startup/, nothing else.
listed=$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ')
[ "$listed" = "LICENSE.txt NAMESF.NEW NAMESL.NEW PLAYING.txt README.txt startup/ startup/NAMESF.NEW startup/NAMESL.NEW startup/firstnames.txt varniko.exe " ] ||
  fail "zip holds: $listed"
unzip -q "$zip" -d "$out/unpacked" || fail "unzip failed"
cd "$out/unpacked" || finish

for f in NAMESF.NEW NAMESL.NEW startup/NAMESF.NEW startup/NAMESL.NEW startup/firstnames.txt; do
  cmp -s "$f" "$src/data/${f#startup/}" || fail "$f differs from data/${f#startup/}"
done
# Text for Notepad: CR LF line ends only; README.txt and LICENSE.txt in
# ASCII, PLAYING.txt (accented letters) in UTF-8 after a byte-order mark.
for f in README.txt LICENSE.txt PLAYING.txt; do
  [ "$(tr -cd '\n' < "$f" | wc -c)" -gt 0 ] &&
    [ "$(grep -c $'\r$' "$f")" = "$(tr -cd '\n' < "$f" | wc -c)" ] &&
    [ "$(tr -cd '\r' < "$f" | wc -c)" = "$(tr -cd '\n' < "$f" | wc -c)" ] ||
    fail "$f has line ends other than CR LF"
done
for f in README.txt LICENSE.txt; do
  LC_ALL=C grep -q $'[^\t\r -~]' "$f" && fail "$f holds a byte beyond ASCII"
done
[ "$(head -c 3 PLAYING.txt | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
  fail "PLAYING.txt does not start with a UTF-8 byte-order mark"
cmp -s <(tr -d '\r' < LICENSE.txt) "$src/LICENSE" || fail "LICENSE.txt is not the licence"
# PLAYING.txt is the guide as plain text: no Markdown marks, each heading
# underlined to its width, and every word of PLAYING.md there in order.
tail -c +4 PLAYING.txt | tr -d '\r' > "$work/playing"
grep -n '`\|\*\|^#' "$work/playing" && fail "PLAYING.txt holds Markdown marks"
while read -r marks title; do
  rule=$(printf "%${#title}s" '' | tr ' ' "$([ "$marks" = '#' ] && echo = || echo -)")
  grep -qxF -A1 "$title" "$work/playing" &&
    [ "$(grep -xF -A1 "$title" "$work/playing" | sed -n 2p)" = "$rule" ] ||
    fail "PLAYING.txt: the heading $title is not underlined as $rule"
done < <(grep '^#' "$src/PLAYING.md")
words() { tr -d '*`#' | tr -s ' \n' '\n\n' | grep -v '^[-=]*$'; }
cmp -s <(words < "$work/playing") <(words < "$src/PLAYING.md") ||
  fail "PLAYING.txt does not hold the words of PLAYING.md: $(diff <(words < "$work/playing") <(words < "$src/PLAYING.md") | head -5)"
# README.txt names every file of the zip, and no other, as the documents'
# test reads it.
bash "$src/tests/docs_test.sh" --zip "$zip" || fail "README.txt and the zip's files differ"
for fact in varniko.exe cmd PowerShell 'copy ' SHELL.VOL NAMESF.NEW NAMESL.NEW \
            MIT LICENSE.txt PLAYING.txt '1990 U.S.' 'Social Security' "$version" --restore '--show last' rookies.bak; do
  file_has "$fact" README.txt || fail "README.txt lacks: $fact"
done

# Only the system's own DLLs.
dlls=$(x86_64-w64-mingw32-objdump -p varniko.exe | sed -n 's/^\s*DLL Name: //p' |
  tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
[ -n "$dlls" ] || fail "no imports read from varniko.exe"
for dll in $dlls; do
  case $dll in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | advapi32.dll | user32.dll) ;;
    *) fail "varniko.exe needs $dll" ;;
  esac
done

# Unpacked into a game folder, it builds from the lists that came with it.
new_game
cp -r "$out/unpacked/"* .
patterned_shell $SHELL_SIZE
cp SHELL.VOL orig
VARNIKO_EXE=$PWD/varniko.exe run_keys 'BX'
expect_rc 0 "build from the unpacked zip"
cmp -s SHELL.VOL orig && fail "the unpacked program did not write SHELL.VOL"
# The lists there are the game's own: names go into them, never into
# startup\, and plain --make-lists makes both anew from startup\ however
# they were changed, keeping them as NAMESF.OLD and NAMESL.OLD.
startup_before=$(md5sum startup/*; ls -A startup)
dos_lines "$work/names.txt" Zzyzx
VARNIKO_EXE=$PWD/varniko.exe run_opts --add-first "$work/names.txt"
expect_rc 0 "--add-first in the unpacked zip"
VARNIKO_EXE=$PWD/varniko.exe run_opts --add-last "$work/names.txt"
expect_rc 0 "--add-last in the unpacked zip"
grep -qx $'Zzyzx\r' NAMESF.NEW && grep -qx $'Zzyzx\r' NAMESL.NEW ||
  fail "the additions are not in the game's lists"
cp NAMESF.NEW "$work/own_f"
cp NAMESL.NEW "$work/own_l"
VARNIKO_EXE=$PWD/varniko.exe run_opts --make-lists
expect_rc 0 "--make-lists in the unpacked zip"
for f in NAMESF NAMESL; do
  cmp -s $f.NEW "$src/data/$f.NEW" || fail "--make-lists did not make $f.NEW the startup list"
done
cmp -s NAMESF.OLD "$work/own_f" && cmp -s NAMESL.OLD "$work/own_l" ||
  fail "--make-lists did not keep the changed lists as NAMESF.OLD and NAMESL.OLD"
[ "$(md5sum startup/*; ls -A startup)" = "$startup_before" ] ||
  fail "startup\\ changed: $(ls -A startup)"

# Run in startup\ itself, it changes nothing there.
cd startup || finish
patterned_shell $SHELL_SIZE
startup_before=$(md5sum *; ls -A)
VARNIKO_EXE=$(cd .. && pwd)/varniko.exe run_keys 'BX'
expect_rc 255 "a build in startup\\"
expect_out_has "Can't work in $(WINEDEBUG=-all winepath -w . 2>/dev/null): it holds the startup lists" \
  "a build in startup\\"
[ "$(md5sum *; ls -A)" = "$startup_before" ] || fail "a build in startup\\ changed it: $(ls -A)"
cd .. || finish

# Run from another folder without lists, it names its own lists to copy.
new_game
patterned_shell $SHELL_SIZE
VARNIKO_EXE=$out/unpacked/varniko.exe run_keys 'BX'
expect_rc 255 "no lists"
lists=$(WINEDEBUG=-all winepath -w "$out/unpacked/startup" 2>/dev/null)
expect_err_has "NAMESF.NEW: No such file or directory; to start from the startup list: copy $lists\\NAMESF.NEW ." \
  "the startup lists beside the program"

finish
