#!/usr/bin/env bash
# Measures whole runs of varniko (Release build): a build (keys B then X,
# output to /dev/null) beside the plain exchange-sort build of the same
# files, and a merge of four typed names, for lists of several sizes; then
# runs the ordering, write-pass and merge benchmarks.
# Usage: scripts/bench.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-bench" -j "$(nproc 2>/dev/null || echo 2)" \
  --target varniko varniko_plainsort varniko_bench >/dev/null
new="$root/build-bench/varniko"
plain="$root/build-bench/tests/varniko_plainsort"

game=$(mktemp -d "${TMPDIR:-/tmp}/varniko-bench.XXXXXX")
trap 'rm -rf "$game"' EXIT
cd "$game"
head -c 679342 /dev/zero > SHELL.VOL

# Prints "seconds peak-KiB" for one run of $1 with keys $2.
measure() {
  printf "$2" | /usr/bin/time -f '%e %M' -o time.out "$1" >/dev/null 2>&1
  tail -1 time.out
}
lists() {
  seq "$1" | sed 's/^/First/; s/$/\r/' > NAMESF.NEW
  seq "$2" | sed 's/^/Last/; s/$/\r/' > NAMESL.NEW
}
row() {
  local label=$1 b p m
  b=$(measure "$new" 'BX')
  p=$(measure "$plain" 'BX')
  cp NAMESF.NEW keep
  m=$(measure "$new" 'Faaron\nfirst5\nfirst77\nzed\n\nX')
  mv keep NAMESF.NEW
  set -- $b $p $m
  printf '| %s | %s s, %s KiB | %s s, %s KiB | %s s, %s KiB |\n' "$label" "$1" "$2" "$3" "$4" "$5" "$6"
}

echo "| names in each list | build | plain exchange-sort build | merge of 4 names into NAMESF.NEW |"
echo "|---|---|---|---|"
lists 8849 197000; row "8849 first, 197000 last"
for n in 1000 65000 1000000; do lists "$n" "$n"; row "$n"; done

"$root/build-bench/tests/varniko_bench" --benchmark_min_time=0.2 2>&1 | grep -v WARNING
