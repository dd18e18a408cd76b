#!/usr/bin/env bash
# The Windows program as the tests' $VARNIKO: VARNIKO_EXE under Wine, with
# its arguments, standard streams and exit status passed through.
. "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
: "${VARNIKO_EXE:?set VARNIKO_EXE to varniko.exe}"
wine_up || { echo "varniko-wine.sh: Wine does not start" >&2; exit 125; }
exec wine "$VARNIKO_EXE" "$@"
