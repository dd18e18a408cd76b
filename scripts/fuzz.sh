#!/usr/bin/env bash
# Runs each fuzz target (names-file reader, merge, table snapshots, code
# page 437, tables read back for --show, the check of a list) for a
# bounded time.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}

"$root/scripts/deps.sh"
# A build folder of its own: a folder keeps in its cache every option that
# a later configure leaves out, so sharing check.sh's build-san (configured
# there with more options) would make either build depend on which script
# ran first.
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DVARNIKO_TESTS=ON \
  -DVARNIKO_SANITIZE=ON -DVARNIKO_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" \
  --target reader_fuzz merge_fuzz snapshot_fuzz cp437_fuzz show_fuzz check_fuzz >/dev/null

cd "$build/tests"
for target in reader merge snapshot cp437 show check; do
  echo "== $target for ${seconds}s"
  mkdir -p "corpus-$target"
  "./${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    "corpus-$target" "$root/tests/fuzz/corpus/$target"
done
