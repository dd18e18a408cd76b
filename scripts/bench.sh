#!/usr/bin/env bash
# Measures a whole build (keys B then X, output to /dev/null) of varniko
# beside the plain exchange-sort build of the same files, then runs the
# ordering and write-pass benchmarks.
# Usage: scripts/bench.sh [first-name lines] [last-name lines]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
first=${1:-8849} last=${2:-197000}

"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-bench" -j "$(nproc 2>/dev/null || echo 2)" \
  --target varniko varniko_plainsort pool_bench >/dev/null

game=$(mktemp -d "${TMPDIR:-/tmp}/varniko-bench.XXXXXX")
trap 'rm -rf "$game"' EXIT
seq "$first" | sed 's/^/First/; s/$/\r/' > "$game/NAMESF.NEW"
seq "$last" | sed 's/^/Last/; s/$/\r/' > "$game/NAMESL.NEW"
head -c 679342 /dev/zero > "$game/SHELL.VOL"

# Prints: seconds peak-KiB
measure() {
  (cd "$game" && printf 'BX' |
    /usr/bin/time -f '%e %M' "$1" 2>&1 >/dev/null | tail -1)
}

echo "whole build, $first first names, $last last names:"
read -r t_new m_new < <(measure "$root/build-bench/varniko")
read -r t_old m_old < <(measure "$root/build-bench/tests/varniko_plainsort")
printf '  %-28s %8s s %8s KiB\n' "varniko (counting sort)" "$t_new" "$m_new" \
  "plain (exchange sort)" "$t_old" "$m_old"
awk -v a="$t_new" -v b="$t_old" 'BEGIN { if (a > 0) printf "  plain / varniko: %.0fx\n", b / a; else print "  varniko: under 10 ms" }'

"$root/build-bench/tests/pool_bench" --benchmark_min_time=0.2
