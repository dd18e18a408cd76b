#!/usr/bin/env bash
# Runs each fuzz target (names-file reader, merge, table snapshots, code
# page 437, tables read back for --show, the check of a list, the seasons
# of the names data) from a random seed for a bounded time, each growing a
# corpus of its own in build-fuzz, and says at the end how to keep what it
# found. The suite (ctest in a build with -DVARNIKO_FUZZ=ON) replays only
# the committed seeds and a fixed count of inputs from a fixed seed.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
targets=(reader merge snapshot cp437 show check seasons)

"$root/scripts/deps.sh"
# A build folder of its own: a folder keeps in its cache every option that
# a later configure leaves out, so sharing check.sh's build-san (configured
# there with more options) would make either build depend on which script
# ran first.
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DVARNIKO_TESTS=ON \
  -DVARNIKO_SANITIZE=ON -DVARNIKO_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" \
  --target "${targets[@]/%/_fuzz}" >/dev/null

cd "$build/tests"
failed=()
for target in "${targets[@]}"; do
  echo "== $target for ${seconds}s"
  mkdir -p "corpus-$target"
  # A failing input is kept as $build/tests/found-<target>-crash-<sha1>
  # (or -leak-, -timeout-, -oom-).
  "./${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="found-$target-" \
    "corpus-$target" "$root/tests/fuzz/corpus/$target" || failed+=("$target")
done

cat <<EOF

What was found stays in $build/tests:
  corpus-<target>/           inputs that reached new code, grown at each run
  found-<target>-<kind>-*    an input that failed the target
To keep a failing input, copy it to tests/fuzz/corpus/<target>/ under a name
that says what it holds, and commit it with the fix; every suite run then
replays it (fuzz_<target>). To replay one input alone:
  $build/tests/<target>_fuzz FILE
To keep the grown inputs that reach code no committed seed reaches (a few
are worth keeping; review what it adds):
  $build/tests/<target>_fuzz -merge=1 $root/tests/fuzz/corpus/<target> $build/tests/corpus-<target>
EOF
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAIL: ${failed[*]}"
  exit 1
fi
echo "PASS: ${targets[*]}"
