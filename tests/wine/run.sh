#!/usr/bin/env bash
# Runs one test of the Windows build: the command of the arguments, once
# Wine is up. Ends with 77 (skipped) when Wine cannot run a program at all.
# "run.sh --stop" ends the Wine server after the tests.
. "$(dirname "$0")/wine.sh"
if [ "${1:-}" = --stop ]; then
  wine_down
  exit 0
fi
: "${VARNIKO_EXE:?set VARNIKO_EXE to varniko.exe}"
if ! wine_up || ! out=$(timeout 60 wine "$VARNIKO_EXE" --version 2>&1) ||
   [[ "$out" != "varniko "* ]]; then
  echo "SKIP: Wine cannot run $VARNIKO_EXE here: ${out:-no output}"
  exit 77
fi
"$@"
