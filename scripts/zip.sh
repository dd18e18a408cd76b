#!/usr/bin/env bash
# Builds only the Windows zip: varniko.exe cross-built with MinGW-w64 as a
# Release build in build-zip/ (no tests, no Wine), packed by CPack into
# build-zip/varniko-<version>-win64.zip, whose path it prints last.
# scripts/wine-check.sh makes the same zip with the tests under Wine.
# VARNIKO_JOBS sets how many compiles run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${VARNIKO_JOBS:-$(nproc 2>/dev/null || echo 2)}

scripts/deps.sh zip
cmake -S . -B build-zip --toolchain cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DVARNIKO_TESTS=OFF >/dev/null
cmake --build build-zip -j "$jobs" >/dev/null
rm -f build-zip/varniko-*-win64.zip
(cd build-zip && cpack -G ZIP >/dev/null)
ls "$PWD"/build-zip/varniko-*-win64.zip
