#!/usr/bin/env bash
# Runs each fuzz target (names-file reader, merge, code page 437) for a
# bounded time.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}

"$root/scripts/deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-san" -DVARNIKO_TESTS=ON \
  -DVARNIKO_SANITIZE=ON -DVARNIKO_FUZZ=ON >/dev/null
cmake --build "$root/build-san" -j "$(nproc 2>/dev/null || echo 2)" \
  --target reader_fuzz merge_fuzz cp437_fuzz >/dev/null

cd "$root/build-san/tests"
for target in reader merge cp437; do
  echo "== $target for ${seconds}s"
  mkdir -p "corpus-$target"
  "./${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    "corpus-$target" "$root/tests/fuzz/corpus/$target"
done
