#!/usr/bin/env bash
# Runs one test of the Windows build: the command of the arguments, once
# Wine is up. Ends with 77 (skipped) when Wine cannot run a program at all.
# The starts that varniko-wine.sh had to repeat (a start that failed inside
# Wine) are listed after the test's own output. A test that failed where
# Wine's loader failed at a program's end (a line "WINE EXIT FAILED" in
# the log) is run once more, whole, and its second verdict stands.
# "run.sh --stop" ends the Wine server after the tests.
here=$(dirname "$0")
. "$here/wine.sh"
if [ "${1:-}" = --stop ]; then
  wine_down
  exit 0
fi
: "${VARNIKO_EXE:?set VARNIKO_EXE to varniko.exe}"
VARNIKO_WINE_LOG=$(mktemp "${TMPDIR:-/tmp}/varniko-wine-log.XXXXXX") || exit 1
export VARNIKO_WINE_LOG
trap 'cat "$VARNIKO_WINE_LOG"; rm -f "$VARNIKO_WINE_LOG"' EXIT
if ! wine_up || ! out=$(timeout 60 bash "$here/varniko-wine.sh" --version 2>&1) ||
   [[ "$out" != "varniko "* ]]; then
  echo "SKIP: Wine cannot run $VARNIKO_EXE here: ${out:-no output}"
  exit 77
fi
"$@"
status=$?
if [ $status != 0 ] && [ $status != 77 ] && grep -q '^WINE EXIT FAILED: ' "$VARNIKO_WINE_LOG"; then
  echo "WINE TEST REPEATED: the test failed where Wine failed at a program's end:"
  cat "$VARNIKO_WINE_LOG"
  : > "$VARNIKO_WINE_LOG"
  "$@"
  status=$?
fi
exit $status
