#!/usr/bin/env bash
# The manual page renders without a warning, and an install puts the
# program in games/, the gzipped page in share/man/man6/ and the startup
# lists with the first names by year of birth in share/varniko/, where the
# installed program finds them to make the lists anew.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR
set -u
. "$(dirname "$0")/shell_size.sh"
src=$1 build=$2
status=0
warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$src/varniko.6" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "FAIL: man warnings: $warnings" >&2; status=1; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || status=1
[ -x "$prefix/games/varniko" ] || { echo "FAIL: no games/varniko" >&2; status=1; }
zcat "$prefix/share/man/man6/varniko.6.gz" 2>/dev/null | cmp -s - "$src/varniko.6" ||
  { echo "FAIL: share/man/man6/varniko.6.gz is not varniko.6" >&2; status=1; }
for list in NAMESF.NEW NAMESL.NEW firstnames.txt; do
  cmp -s "$src/data/$list" "$prefix/share/varniko/$list" ||
    { echo "FAIL: share/varniko/$list is not data/$list" >&2; status=1; }
done

# The installed program finds the installed lists, wherever the prefix:
# --help names their folder, and a missing list's reason gives the command
# that copies the startup list, which works as given.
lists=$(cd "$prefix/share/varniko" && pwd -P)
"$prefix/games/varniko" --help | grep -qF "Startup lists to copy into the game's folder: $lists" ||
  { echo "FAIL: --help does not name $lists" >&2; status=1; }
game=$prefix/game
mkdir "$game" && cd "$game" && head -c $SHELL_SIZE /dev/zero > SHELL.VOL
printf BX | "$prefix/games/varniko" > out 2> err
hint="varniko: NAMESF.NEW: No such file or directory; to start from the startup list: cp $lists/NAMESF.NEW ."
grep -qxF "$hint" err || { echo "FAIL: missing list: stderr is: $(cat err)" >&2; status=1; }
eval "${hint#*: *: *: }" && cp "$lists/NAMESL.NEW" . &&
  printf BX | "$prefix/games/varniko" > out 2> err ||
  { echo "FAIL: a build from the copied startup lists: $(cat err)" >&2; status=1; }
cmp -s NAMESF.NEW "$src/data/NAMESF.NEW" || { echo "FAIL: the hint did not copy the list" >&2; status=1; }
# From the installed data, the startup lists again.
mkdir "$prefix/made" && cd "$prefix/made" &&
  "$prefix/games/varniko" --make-lists > out 2> err &&
  cmp -s namesf.new "$src/data/NAMESF.NEW" && cmp -s namesl.new "$src/data/NAMESL.NEW" ||
  { echo "FAIL: --make-lists from the installed data: $(cat out err)" >&2; status=1; }

# The first run of the README and of the manual, pasted as they are, with
# the program on the PATH as an install puts it.
for doc in "$src/README.md" "$src/varniko.6"; do
  line=$(grep -m1 -F 'cp "$(dirname' "$doc" | sed 's/^ *//; s/\\-/-/g')
  rm -rf "$prefix/first" && mkdir "$prefix/first" && cd "$prefix/first" || exit 1
  PATH=$prefix/games:$PATH sh -c "$line" &&
    cmp -s NAMESF.NEW "$src/data/NAMESF.NEW" && cmp -s NAMESL.NEW "$src/data/NAMESL.NEW" ||
    { echo "FAIL: the first run of $(basename "$doc") does not copy the lists: $line" >&2; status=1; }
done

[ $status = 0 ] && echo "all checks passed"
exit $status
