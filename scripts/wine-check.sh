#!/usr/bin/env bash
# The Windows build: cross-builds varniko.exe with MinGW-w64 in build-win/,
# runs its tests under Wine (label "wine": unit tests, the end-to-end and
# terminal tests, the same tables as the native build, the zip) and makes
# build-win/varniko-<version>-win64.zip. The native build's program, when
# given as $1 (check.sh passes build/varniko), is what the tables are
# compared with. Ends with ctest's summary and what was skipped; ctest's
# results are left in build-win/ctest-junit.xml (for check.sh's verdict).
# VARNIKO_JOBS sets how many compiles and tests run at once. A native
# program given that is not there is refused before anything is built.
set -euo pipefail
cd "$(dirname "$0")/.."

native=${1:-}
if [ -n "$native" ]; then
  if [ ! -x "$native" ] || [ -d "$native" ]; then
    echo "scripts/wine-check.sh: $native: no native program there to compare the Windows one with;" \
      "build it first (cmake -S . -B build && cmake --build build), or leave the argument out" \
      "(the same-tables test is then skipped)" >&2
    exit 2
  fi
  native=$(cd "$(dirname "$native")" && pwd)/$(basename "$native")
fi
jobs=${VARNIKO_JOBS:-$(nproc 2>/dev/null || echo 2)}

echo "== Windows build (MinGW-w64, tested under Wine)"
cmake -S . -B build-win --toolchain cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNIKO_TESTS=ON -DVARNIKO_WERROR=ON \
  -DVARNIKO_NATIVE_PROGRAM="$native" >/dev/null
cmake --build build-win -j "$jobs"
(cd build-win && cpack -G ZIP >/dev/null) && ls build-win/varniko-*-win64.zip
status=0
rm -f build-win/ctest-junit.xml
ctest --test-dir build-win --output-on-failure -j "$jobs" -L wine \
  --output-junit ctest-junit.xml || status=$?
# What the tests left out under Wine, and why, and the starts that failed
# inside Wine and were made again.
grep -h '^SKIP\|^LEFT OUT\|^WINE START RETRIED\|^WINE EXIT FAILED\|^WINE TEST REPEATED\|^\[  SKIPPED \] [A-Za-z.]*$' build-win/Testing/Temporary/LastTest.log \
  2>/dev/null | sort -u || true
exit $status
