#!/usr/bin/env bash
# Installs what the tests need, builds VARNIKO and runs every test: once in
# a normal build, once with AddressSanitizer and UBSan (clang), where the
# fuzz targets also run briefly, and once as a Windows program cross-built
# with MinGW-w64 and run under Wine (scripts/wine-check.sh); the end-to-end
# tests also run in a portable build, POSIX calls only. Ends with ctest's
# summary.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

echo "== sanitized build (AddressSanitizer, UBSan, fuzz targets)"
CC=clang CXX=clang++ cmake -S . -B build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARNIKO_TESTS=ON -DVARNIKO_WERROR=ON -DVARNIKO_SANITIZE=ON -DVARNIKO_FUZZ=ON >/dev/null
cmake --build build-san -j "$jobs"
# Each build's tests run whatever the ones before gave; all count.
status=0
ctest --test-dir build-san --output-on-failure -j "$jobs" || status=$?

echo "== normal build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNIKO_TESTS=ON \
  -DVARNIKO_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" || status=$?

echo "== portable build (POSIX calls only, none of Linux's own)"
cmake -S . -B build-portable -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNIKO_TESTS=ON \
  -DVARNIKO_WERROR=ON -DVARNIKO_PORTABLE=ON >/dev/null
cmake --build build-portable -j "$jobs"
# The end-to-end tests and the check of the program's calls; the package
# test makes a normal build of its own, already run above.
ctest --test-dir build-portable --output-on-failure -j "$jobs" -L 'e2e|portable' \
  -E '^package_deb$' || status=$?

scripts/wine-check.sh build/varniko || status=$?
exit $status
