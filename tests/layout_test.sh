#!/usr/bin/env bash
# The rooms of the source tree keep to their includes: system headers only
# in the system layer and the two terminal files, no #if in the rest, and
# each folder includes only the folders below it.
# Usage: layout_test.sh SOURCE_DIR
set -u
cd "${1:?source folder}" || exit 2

platform() { [[ $1 == sys/* || $1 == console/terminal_*.cpp ]]; }

# What each room may include, besides itself.
declare -A may=(
  [sys]="varniko_config.h sys_config.h"
  [names]="sys/"
  [pool]="names/ sys/ console/ varniko_config.h"
  [editor]="names/ sys/ console/"
  [console]="sys/ varniko_config.h"
  [help]="console/"
)

problems() {
  local f room inc allowed ok
  for f in $(git ls-files '*.cpp' '*.h' | grep -v '^tests/'); do
    room=${f%%/*}
    [ "$room" = "$f" ] && continue  # the entry point may include anything
    # A system header has .h or a folder in its name (<unistd.h>,
    # <sys/stat.h>, <windows.h>); the C++ library's have neither.
    if ! platform "$f"; then
      grep -Hn '#include <[^>]*[./][^>]*>' "$f" | sed 's/$/: a system header/'
      grep -Hn '^#\s*if' "$f" | sed 's/$/: platform code/'
    fi
    for inc in $(sed -n 's/^#include "\(.*\)"/\1/p' "$f"); do
      [[ $inc == "$room"/* ]] && continue
      ok=0
      for allowed in ${may[$room]:-}; do [[ $inc == "$allowed"* ]] && ok=1; done
      [ $ok = 1 ] || echo "$f: $room/ includes $inc"
    done
  done
}

found=$(problems)
if [ -n "$found" ]; then
  echo "$found" | sed 's/^/FAIL: /' >&2
  exit 1
fi
echo "all checks passed"
