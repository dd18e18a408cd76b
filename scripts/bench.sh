#!/usr/bin/env bash
# Measures whole runs of varniko (Release build) and prints the tables of
# the README's "Speed" section:
#  - a build (keys B then X) of 8849 first and 197246 last names: CPU
#    instructions (callgrind), write calls (strace), wall time with output
#    to /dev/null and to a tmux pane, peak memory; beside the plain
#    exchange-sort build of the same program;
#  - a merge of four typed names into a 1,000,000-line list: instructions
#    per old line, wall time, peak memory; beside copying the same file
#    and syncing it (cat, then sync FILE);
# then runs the Google Benchmark suite.
# Usage: scripts/bench.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/deps.sh" bench
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-bench" -j "$(nproc 2>/dev/null || echo 2)" \
  --target varniko varniko_plainsort varniko_bench >/dev/null
new="$root/build-bench/varniko"
plain="$root/build-bench/tests/varniko_plainsort"

game=$(mktemp -d "${TMPDIR:-/tmp}/varniko-bench.XXXXXX")
sock="varniko-bench-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$game"' EXIT
cd "$game"
head -c 679342 /dev/zero > SHELL.VOL
seq 8849 | sed 's/^/First/; s/$/\r/' > NAMESF.NEW
seq 197246 | sed 's/^/Last/; s/$/\r/' > NAMESL.NEW
seq 1000000 | sed 's/^/Name/; s/$/\r/' > big
printf 'BX' > build.keys
printf 'Faaron\nname5\nname77\nzed\n\nX' > merge.keys

ns() { date +%s%N; }
# The median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Instructions of one run of program $1 with keys file $2 (callgrind).
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" < "$2" \
    > /dev/null 2> cg.err
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' cg.err
}
# write(2) and pwrite64(2) calls of one run.
writes() {
  strace -f -c -e trace=write,pwrite64 -o st.txt "$1" < "$2" > /dev/null
  awk '/write/ { n += $4 } END { print n }' st.txt
}
peak() { /usr/bin/time -f %M "$1" < "$2" 2>&1 > /dev/null | tail -1; }
# Wall milliseconds of one run (before: a command that restores the files).
wall_ms() {
  local s
  sync
  s=$(ns)
  "$1" < "$2" > /dev/null 2>&1
  echo $(( ($(ns) - s) / 1000 ))
}
five() { for _ in 1 2 3 4 5; do "$@"; done | median; }

# A build on a tmux pane: the pane runs the command $1 (input from
# build.keys) five times with output to the terminal; the median time.
tmux_ms() {
  cat > pane.sh <<PANE
for i in 1 2 3 4 5; do
  s=\$(date +%s%N); $1 < build.keys; e=\$(date +%s%N)
  echo \$(( (e - s) / 1000 )) >> pane.times
done
echo done > pane.done
exec sleep 60
PANE
  rm -f pane.times pane.done
  tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 -s b "sh pane.sh"
  for _ in $(seq 600); do [ -e pane.done ] && break; sleep 0.05; done
  tmux -L "$sock" kill-server 2>/dev/null || true
  median < pane.times
}

us_to_ms() { awk -v u="$1" 'BEGIN { printf "%.1f", u / 1000 }'; }

echo "Build (B, X): 8849 first names, 197246 last names"
echo
echo "| | instructions | write calls | wall, output to /dev/null | wall, output to a tmux pane | peak memory |"
echo "|---|---|---|---|---|---|"
for prog in "$new" "$plain"; do
  label=varniko
  [ "$prog" = "$plain" ] && label="plain exchange sort"
  i=$(instructions "$prog" build.keys)
  w=$(writes "$prog" build.keys)
  d=$(five wall_ms "$prog" build.keys)
  t=$(tmux_ms "'$prog'")
  m=$(peak "$prog" build.keys)
  printf '| %s | %s M | %s | %s ms | %s ms (%sx) | %s KiB |\n' "$label" \
    "$(awk -v n="$i" 'BEGIN { printf "%.1f", n / 1e6 }')" "$w" \
    "$(us_to_ms "$d")" "$(us_to_ms "$t")" \
    "$(awk -v a="$t" -v b="$d" 'BEGIN { printf "%.2f", a / b }')" "$m"
done

"$new" < build.keys > build.out
floor=$(tmux_ms "cat build.out")
printf '| the same %s bytes by cat | | | | %s ms | |\n' "$(wc -c < build.out)" "$(us_to_ms "$floor")"

echo
echo "Merge of 4 typed names into a 1,000,000-line NAMESF.NEW (12.9 MB)"
echo
echo "| | instructions per old line | wall | peak memory |"
echo "|---|---|---|---|"
merge_once() { cp big NAMESF.NEW; wall_ms "$new" merge.keys; }
cp big NAMESF.NEW
i=$(instructions "$new" merge.keys)
cp big NAMESF.NEW
m=$(peak "$new" merge.keys)
d=$(five merge_once)
copy_once() {
  rm -f copy
  sync
  local s
  s=$(ns)
  cat big > copy && sync copy
  echo $(( ($(ns) - s) / 1000 ))
}
c=$(five copy_once)
printf '| varniko | %s | %s ms (%sx the copy) | %s KiB |\n' \
  "$(awk -v n="$i" 'BEGIN { printf "%.0f", n / 1e6 }')" "$(us_to_ms "$d")" \
  "$(awk -v a="$d" -v b="$c" 'BEGIN { printf "%.2f", a / b }')" "$m"
printf '| copy and sync (cat, sync FILE) | | %s ms | |\n' "$(us_to_ms "$c")"

echo
"$root/build-bench/tests/varniko_bench" --benchmark_min_time=0.2 2>&1 | grep -v WARNING
