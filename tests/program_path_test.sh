#!/usr/bin/env bash
# The installed program finds the startup lists beside it however it is
# started: through PATH (past entries that only look like it), through a
# link, through a relative path. Where the system cannot tell the program
# its own file (a portable build), this is the name it was started by.
# Usage: program_path_test.sh BUILD_DIR
set -u
build=$1
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: install" >&2; exit 1; }
lists=$(cd "$prefix/share/varniko" && pwd -P)

# Look-alikes, each with startup lists of its own beside it: a file that
# cannot be run and a folder, both named varniko.
for fake in plain folder; do
  mkdir -p "$work/$fake/games" "$work/$fake/share/varniko"
  touch "$work/$fake/share/varniko/NAMESF.NEW"
done
touch "$work/plain/games/varniko"
mkdir "$work/folder/games/varniko"
mkdir "$work/bin" && ln -s "$prefix/games/varniko" "$work/bin/varniko"

# check_case WHAT FOLDER PATH COMMAND: COMMAND run in FOLDER with PATH
# names the installed lists in --help.
check_case() {
  local what=$1 folder=$2 path=$3 command=$4 out
  out=$(cd "$folder" && PATH=$path "$command" --help 2>&1)
  grep -qxF "Startup lists to copy into the game's folder: $lists" <<< "$out" ||
    { echo "FAIL: $what: $(grep -F 'Startup lists' <<< "$out" || echo "$out")" >&2; status=1; }
}
check_case "on PATH" "$work" "$prefix/games:$PATH" varniko
check_case "on PATH after look-alikes" "$work" \
  "$work/plain/games:$work/folder/games:$prefix/games:$PATH" varniko
check_case "a link on PATH" "$work" "$work/bin:$PATH" varniko
check_case "a relative PATH entry" "$prefix" "games:$PATH" varniko
check_case "an empty PATH entry" "$prefix/games" ":$PATH" varniko
check_case "a relative path" "$prefix" "$PATH" games/varniko
check_case "a relative path with .." "$prefix/share" "$PATH" ../games/varniko
check_case "a relative link" "$work" "$PATH" bin/varniko

[ $status = 0 ] && echo "all checks passed"
exit $status
