#!/usr/bin/env bash
# The manual page renders without a warning, and an install puts the
# program in bin/ and the page in share/man/man6/.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR
set -u
src=$1 build=$2
status=0
warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$src/varniko.6" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "FAIL: man warnings: $warnings" >&2; status=1; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || status=1
[ -x "$prefix/bin/varniko" ] || { echo "FAIL: no bin/varniko" >&2; status=1; }
[ -f "$prefix/share/man/man6/varniko.6" ] || { echo "FAIL: no man6 page" >&2; status=1; }
[ $status = 0 ] && echo "all checks passed"
exit $status
